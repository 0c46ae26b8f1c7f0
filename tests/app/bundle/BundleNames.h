#pragma once
// Every name the resource bundle must hold.

namespace bundle {

inline constexpr const char* names[] = {
    ":/font/clan",
    ":/languages/languages/velkaro_de.qm",
    ":/languages/languages/velkaro_fr.qm",
    ":/batchLoadingAnimation",
    ":/singleLoadingAnimation",
    ":/toBeProcessed",
    ":/notSelected",
    ":/processed",
    ":/failedState",
    ":/sad",
    ":/single",
    ":/single_checked",
    ":/single_inactive",
    ":/split",
    ":/split_checked",
    ":/split_inactive",
    ":/compare",
    ":/compare_checked",
    ":/compare_inactive",
    ":/batch",
    ":/batch_checked",
    ":/batch_inactive",
    ":/pointer",
    ":/pointer_plus",
    ":/pointer_minus",
    ":/project",
    ":/newproject",
    ":/disabledProject",
    ":/down",
    ":/down_inactive",
    ":/checkDisabled",
    ":/disabledChecked",
    ":/select_photos",
    ":/warning",
    ":/discover",
    ":/needIcon",
    ":/logo",
    ":/logo_velkaro",
    ":/mediumVelkaroLogo",
    ":/hugeVelkaroLogo",
    ":/startup",
};

// The first two are the animations; the rest after the catalogues are pictures.
inline constexpr int firstAnimation = 3;
inline constexpr int firstPicture = 5;

}  // namespace bundle
