/*
 * Checks where the program looks for and creates its folders, and how it treats file and folder
 * names. Each test in the fixture gets a scratch folder of its own below the test root and points
 * environment variables or the current folder there. This makes the returned paths predictable and
 * lets the test see what was really created on disk. The current folder belongs to the whole
 * process, so tests that change it go back to the root at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <fstream>

#include "TestEnvironment.h"
#include "core/Paths.h"
#include "support/StatusMatchers.h"

namespace {

namespace fs = std::filesystem;

// Expected paths are built with the filesystem library but compared with Qt strings, so both sides
// of a comparison have one type.
QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

class Locations : public ::testing::Test {
protected:
    fs::path scratch;
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name of the running test becomes the folder name, so tests cannot find each other's
        // files.
        scratch = fs::path(testenv::root()) / "paths" / info->name();
        fs::create_directories(scratch);
    }
};

TEST_F(Locations, FirstLogsFolderMakesBothLevelsUnderAppData)
{
    testenv::ScopedVariable appData("APPDATA", scratch.c_str());
    // This makes sure that both folder levels found below were made by logsFolder itself.
    ASSERT_FALSE(fs::exists(scratch / "Velkaro+"));
    EXPECT_EQ(logsFolder(), q(scratch / "Velkaro+" / "Logs"));
    EXPECT_TRUE(fs::is_directory(scratch / "Velkaro+" / "Logs"));
    EXPECT_EQ(profilesFolder(), q(scratch / "Velkaro+" / "Profiles"));
    EXPECT_EQ(projectsFolder(), q(scratch / "Velkaro+" / "Projects"));
    EXPECT_TRUE(fs::is_directory(scratch / "Velkaro+" / "Profiles"));
    EXPECT_TRUE(fs::is_directory(scratch / "Velkaro+" / "Projects"));
    // These two calls only put a path together. The project file lies next to the project folder,
    // not in it, and the last check shows that the folder was not created.
    EXPECT_EQ(projectFolder("Trip"), q(scratch / "Velkaro+" / "Projects" / "Trip"));
    EXPECT_EQ(projectFilePath("Trip"), q(scratch / "Velkaro+" / "Projects" / "Trip.xml"));
    EXPECT_FALSE(fs::exists(scratch / "Velkaro+" / "Projects" / "Trip"));
}

TEST_F(Locations, UnsetAppDataUsesTheXdgDataFolder)
{
    // APPDATA is not set here, so the test relies on the surrounding environment leaving it unset.
    testenv::ScopedVariable xdg("XDG_DATA_HOME", scratch.c_str());
    EXPECT_EQ(userDataFolder(), q(scratch / "Velkaro+"));
    EXPECT_EQ(logsFolder(), q(scratch / "Velkaro+" / "Logs"));
    EXPECT_TRUE(fs::is_directory(scratch / "Velkaro+" / "Logs"));
}

TEST_F(Locations, RelativeVariablesNeverGiveRelativeLocations)
{
    // A relative path would be resolved against the current folder. Moving into the scratch folder
    // first means that a folder made by mistake would appear here, where the checks after the
    // block look for it.
    ASSERT_EQ(chdir(scratch.c_str()), 0);
    {
        testenv::ScopedVariable appData("APPDATA", "relative");
        testenv::ScopedVariable programFiles("PROGRAMFILES", "relative");
        // An empty variable has to be handled like a relative one: it must not lead to a relative
        // location either.
        testenv::ScopedVariable common("COMMONPROGRAMFILES", "");
        for (const QString& location :
             {userDataFolder(), logsFolder(), installFolder(), qtPluginsFolder(), manualPath(), documentsFolder(),
              QString::fromStdString(sharedFolder()), QString::fromStdString(pluginFolder())})
            EXPECT_TRUE(QDir::isAbsolutePath(location)) << location.toStdString();
    }
    EXPECT_FALSE(fs::exists(scratch / "relative"));
    EXPECT_FALSE(fs::exists(scratch / "Velkaro+"));
    ASSERT_EQ(chdir(testenv::root().c_str()), 0);
}

TEST_F(Locations, UncreatableFolderThrows)
{
    fs::path file = scratch / "plain-file";
    {
        std::ofstream(file) << "x";
    }
    testenv::ScopedVariable appData("APPDATA", file.c_str());
    // The message names the first level that failed, so the Logs folder below it is never reached.
    EXPECT_STATUS(logsFolder(), "Error", "Could not create '" + (file / "Velkaro+").string() + "' folder.", 0);
    // createFolder makes one level only. Its parent is missing here, so it throws and does not
    // build the whole chain.
    EXPECT_STATUS(createFolder(q(scratch / "missing" / "child")), "Error",
                  "Could not create '" + (scratch / "missing" / "child").string() + "' folder.", 0);
}

TEST_F(Locations, InstallAndSharedFoldersFollowTheVariables)
{
    testenv::ScopedVariable programFiles("PROGRAMFILES", "/opt/pf");
    testenv::ScopedVariable common("COMMONPROGRAMFILES", "/opt/common");
    EXPECT_EQ(installFolder(), "/opt/pf/Velkaro+");
    EXPECT_EQ(qtFolder(), "/opt/pf/Velkaro+/Common/Qt");
    EXPECT_EQ(qtPluginsFolder(), "/opt/pf/Velkaro+/Common/Qt/plugins");
    EXPECT_EQ(manualPath(), "/opt/pf/Velkaro+/Manual_velkaroplus_EN.pdf");
    // The shared folder ends with a slash and the plugin folder does not, so a caller may append a
    // file name directly only to the first.
    EXPECT_EQ(sharedFolder(), "/opt/common/TVN shared/Velkaro+/");
    EXPECT_EQ(pluginFolder(), "/opt/common/TVN shared/Velkaro+");
}

TEST_F(Locations, UnsetInstallVariablesFindTheBuiltPlugin)
{
    // With the install variables unset, all three locations fall back to one folder, the one that
    // holds the built plugin.
    std::string folder = pluginFolder();
    EXPECT_EQ(sharedFolder(), folder + "/");
    EXPECT_EQ(installFolder().toStdString(), folder);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "ComputeWrapper.so")) << folder;
}

TEST_F(Locations, DocumentsFolderIsMadeInDocuments)
{
    // The expected path lies below the test root, so the home folder of the test environment has
    // to be set there before this runs.
    EXPECT_EQ(documentsFolder(), q(fs::path(testenv::root()) / "home" / "Documents" / "Velkaro"));
    EXPECT_TRUE(fs::is_directory(fs::path(testenv::root()) / "home" / "Documents" / "Velkaro"));
}

TEST_F(Locations, ToolsAreFoundOnPathOrEmpty)
{
    fs::path bin = scratch / "bin";
    fs::create_directories(bin);
    {
        std::ofstream(bin / "exiftool") << "#!/bin/sh\n";
    }
    // A file written through a stream has no execute permission, and a tool on the search path
    // needs it to count as a program.
    fs::permissions(bin / "exiftool", fs::perms::owner_all);
    // The path is replaced, not extended. A dcraw installed on the machine is therefore out of
    // reach, and the empty answer does not depend on the machine.
    testenv::ScopedVariable path("PATH", bin.c_str());
    EXPECT_EQ(exiftoolPath(), q(bin / "exiftool"));
    EXPECT_EQ(dcrawPath(), "");
}

TEST_F(Locations, CanCreateFileNeverTouchesAnExistingFile)
{
    fs::path existing = scratch / "one-byte";
    {
        std::ofstream(existing) << "7";
    }
    // An existing file counts as one that cannot be created, and its byte must survive the
    // question.
    EXPECT_FALSE(canCreateFile(q(existing)));
    EXPECT_EQ(testenv::readFile(existing.string()), "7");

    // The answer is yes, but nothing may be left behind. A missing parent folder gives no.
    EXPECT_TRUE(canCreateFile(q(scratch / "new.xml")));
    EXPECT_FALSE(fs::exists(scratch / "new.xml"));
    EXPECT_FALSE(canCreateFile(q(scratch / "missing" / "new.xml")));
}

TEST_F(Locations, ValidFolderNameLeavesWhatExists)
{
    // The current folder is the scratch folder, so anything that a check by trial would leave
    // behind ends up in the listing below.
    ASSERT_EQ(chdir(scratch.c_str()), 0);
    fs::create_directories("Holiday");
    EXPECT_TRUE(isValidFolderName("Holiday"));
    EXPECT_TRUE(fs::is_directory("Holiday"));
    EXPECT_TRUE(isValidFolderName("New project"));
    // Names that are empty, that consist of one or two dots, or that contain a separator would
    // lead to another place than a direct subfolder.
    for (const char* bad : {"", ".", "..", "a/b", "/tmp"}) EXPECT_FALSE(isValidFolderName(bad)) << bad;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(scratch)) left.push_back(entry.path().filename().string());
    // Only the folder made by the test itself remains: the check neither removed "Holiday" nor
    // left "New project".
    EXPECT_EQ(left, std::vector<std::string>{"Holiday"});
    ASSERT_EQ(chdir(testenv::root().c_str()), 0);
}

TEST_F(Locations, ValidFolderNameDoesNotDependOnTheCurrentFolder)
{
    // A current folder that is gone takes no new folders at all.
    fs::path gone = scratch / "gone";
    fs::create_directories(gone);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    // Linux allows the current folder to be removed. The process then stands in a folder where
    // nothing can be created, so a check that tried out the name there would refuse "Trip".
    fs::remove(gone);
    const bool trip = isValidFolderName("Trip");
    const bool parent = isValidFolderName("..");
    // The answers are kept in variables, and the process returns to an existing folder before they
    // are judged.
    ASSERT_EQ(chdir(testenv::root().c_str()), 0);
    EXPECT_TRUE(trip);
    EXPECT_FALSE(parent);
}

TEST_F(Locations, RemoveFolderFilesRemovesPlainFilesThenTheFolder)
{
    fs::path flat = scratch / "flat";
    fs::create_directories(flat);
    // The hidden file belongs to the case: if it were skipped, the folder would not be empty and
    // could not be removed.
    for (const char* name : {"a.psf", "a.psf.txt", ".hidden"}) std::ofstream(flat / name) << "k";
    EXPECT_TRUE(removeFolderFiles(q(flat)));
    EXPECT_FALSE(fs::exists(flat));

    fs::path nested = scratch / "nested";
    fs::create_directories(nested / "sub");
    std::ofstream(nested / "b.psf") << "k";
    // The subfolder keeps the folder from being removed, so the result is false. The plain files
    // are gone all the same, which means that a failure does not leave the folder unchanged.
    EXPECT_FALSE(removeFolderFiles(q(nested)));
    EXPECT_FALSE(fs::exists(nested / "b.psf"));
    EXPECT_TRUE(fs::is_directory(nested / "sub"));
}

TEST(PathHelpers, EscapeFileName)
{
    // Each dot, slash and backslash becomes one underscore, so "a.b/c\d" gives "a_b_c_d" and ".."
    // gives "__". Blanks stay, and an empty name stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"a.b/c\\d", "a_b_c_d"}, {"plain", "plain"}, {"", ""}, {"..", "__"}, {"x y", "x y"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(escapeFileName(in), out) << in;
    EXPECT_EQ(pathSeparator(), QChar('/'));
}

}  // namespace
