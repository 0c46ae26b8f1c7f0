// The record check's rules that depend on which steps will read the record.
#include <gtest/gtest.h>

#include "calculation/workflow/ParameterCheck.h"
#include "support/StatusMatchers.h"

namespace {

using Size = GeneralSize<std::size_t>;

// The fixture holds no state. It exists so that the typed suite can run the same rule once with
// float parameters and once with double.
template <typename T>
class ParameterCheckTest : public ::testing::Test {
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ParameterCheckTest, Precisions);

// The edge selection folds the window grid onto its quarters: an odd count has no mirror partner.
TYPED_TEST(ParameterCheckTest, OddWindowGridIsRefusedOnlyForLensEdgeSelection)
{
    using T = TypeParam;
    using Op = WorkflowOperation;
    struct Case {
        Size grid;
        bool edgeSelection;
        Op operation;
        bool refused;
    };
    // A refusal needs all three conditions together: an odd component, edge selection switched on
    // and lens estimation. One odd side is enough, so 11x8 and 12x7 both fail, while 2x2 passes.
    // 11x7 is accepted as soon as edge selection is off or another operation reads the record.
    const Case cases[] = {
        {{12, 8}, true, Op::LensEstimation, false},  {{8, 12}, true, Op::LensEstimation, false},
        {{2, 2}, true, Op::LensEstimation, false},   {{11, 8}, true, Op::LensEstimation, true},
        {{12, 7}, true, Op::LensEstimation, true},   {{1, 1}, true, Op::LensEstimation, true},
        {{11, 7}, false, Op::LensEstimation, false}, {{11, 7}, true, Op::MotionEstimation, false},
        {{11, 7}, true, Op::Deconvolution, false},   {{3, 1}, true, Op::Deblur, false},
    };
    for (const Case& c : cases) {
        CalculationParameters<T> p;
        // The defaults go in first because the assignments below replace single fields of them.
        p.lensDefaults();
        p.bitsPerSample = 16;
        p.windowGrid = c.grid;
        p.useEdgeSelection = c.edgeSelection;
        // The cases share the same assertion lines, so a failure can only be told apart by this
        // trace.
        SCOPED_TRACE(testing::Message() << c.grid.width << "x" << c.grid.height << " edge selection " << c.edgeSelection
                                        << " operation " << int(c.operation));
        if (c.refused)
            EXPECT_STATUS(checkParameters(p, c.operation, 16), "Incorrect configuration parameters",
                          "windowGrid components must be even when useEdgeSelection is set", 0);
        else
            EXPECT_NO_THROW(checkParameters(p, c.operation, 16));
    }
}

}  // namespace
