/*
 * Compares KDTree range queries with a scan over every point, on random lattice points that tie
 * often and lie on box faces. The tree is built over the caller's points, over its own copy, or
 * inside a block of memory from the caller, and all must give the same answers. Other tests cover
 * queries from several threads, the node layout, and degenerate boxes, empty trees and NaN
 * coordinates. A query that stores its results in the tree replaces the previous ones, so tests
 * that need them later copy them first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "calculation/estimation/KDTree.h"

namespace {

// Indices of the points inside the closed box, by looking at every point.
std::vector<std::int32_t> bruteForce(const std::vector<float>& points, int d, const std::vector<float>& bounds)
{
    std::vector<std::int32_t> inside;
    const int n = int(points.size()) / d;
    for (int i = 0; i < n; ++i) {
        bool in = true;
        for (int k = 0; k < d; ++k) {
            // Bounds come as low and high pairs per dimension, both ends included. A NaN
            // coordinate fails both comparisons, so its point counts as outside, and so does every
            // point when low is above high.
            const float p = points[std::size_t(i) * d + k];
            in = in && bounds[2 * k] <= p && p <= bounds[2 * k + 1];
        }
        if (in) inside.push_back(i);
    }
    return inside;
}

std::vector<std::int32_t> sortedResults(const KDTree& tree)
{
    // The tree reports points in leaf order, the scan in index order; sorting makes the two
    // comparable.
    std::vector<std::int32_t> found(tree.results(), tree.results() + tree.resultCount());
    std::sort(found.begin(), found.end());
    return found;
}

// Coordinates on a coarse lattice, so many points tie in every dimension and
// box faces placed on lattice values touch points.
std::vector<float> latticePoints(int n, int d, std::mt19937& random)
{
    // Thirteen steps of 0.25 give the values 0 to 3, all exact in float, so ties and touching
    // faces are true equalities.
    std::uniform_int_distribution<int> step(0, 12);
    std::vector<float> points(std::size_t(n) * d);
    for (float& p : points) p = 0.25f * float(step(random));
    return points;
}

std::vector<float> latticeBox(int d, std::mt19937& random)
{
    // One step beyond the lattice at each end, so a box can also reach past all points or miss
    // them all.
    std::uniform_int_distribution<int> step(-1, 13);
    std::vector<float> bounds(2 * std::size_t(d));
    for (int k = 0; k < d; ++k) {
        int lo = step(random), hi = step(random);
        if (lo > hi) std::swap(lo, hi);
        bounds[2 * k] = 0.25f * float(lo);
        bounds[2 * k + 1] = 0.25f * float(hi);
    }
    return bounds;
}

TEST(KDTree, RangeQueryEqualsBruteForceWithTiesAndFaces)
{
    std::mt19937 random(7);
    const int n = 10000;
    for (int d : {1, 2, 3}) {
        const std::vector<float> points = latticePoints(n, d, random);
        KDTree tree;
        tree.build(points.data(), n, d, false);
        // One point per leaf and two children per inner node give n leaves and n - 1 inner nodes,
        // 19999 for 10000 points.
        EXPECT_EQ(tree.nodesUsed(), 2 * n - 1);
        for (int q = 0; q < 200; ++q) {
            const std::vector<float> bounds = latticeBox(d, random);
            tree.rangeQuery(bounds.data());
            ASSERT_EQ(sortedResults(tree), bruteForce(points, d, bounds)) << "d = " << d << ", query " << q;
        }
    }
}

// The list-filling query only reads the tree: threads searching one tree at
// once each get what the one-at-a-time query gives, in its leaf order.
TEST(KDTree, ListQueriesFromManyThreadsMatchTheSingleQuery)
{
    std::mt19937 random(5);
    const int n = 4000, d = 3;
    const std::vector<float> points = latticePoints(n, d, random);
    KDTree tree;
    tree.build(points.data(), n, d, false);
    std::vector<std::vector<float>> boxes;
    std::vector<std::vector<std::int32_t>> expected;
    for (int q = 0; q < 400; ++q) {
        boxes.push_back(latticeBox(d, random));
        tree.rangeQuery(boxes.back().data());
        // Copied unsorted, because the threads below must reproduce this order too, and the next
        // query overwrites the tree's results.
        expected.emplace_back(tree.results(), tree.results() + tree.resultCount());
        std::vector<std::int32_t> sorted = expected.back();
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, bruteForce(points, d, boxes.back())) << "query " << q;
    }
    // The const reference makes the compiler choose the query that cannot change the tree.
    const KDTree& shared = tree;
    // Each thread counts in its own element, so no lock is needed, and the check waits until all
    // have joined.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The list starts with a value that is no index, so the first comparison fails unless
            // the query clears what it is given.
            std::vector<std::int32_t> found{-7};
            for (int round = 0; round < 5; ++round)
                for (std::size_t q = 0; q < boxes.size(); ++q) {
                    shared.rangeQuery(boxes[q].data(), found);
                    if (found != expected[q]) ++mismatches[t];
                }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(KDTree, BlockBuildAgreesWithOwnedBuildAndLeavesCallerPointsAlone)
{
    std::mt19937 random(11);
    const int n = 3000, d = 3;
    std::vector<float> points = latticePoints(n, d, random);
    // Declared before the tree that is built in it, so the memory outlives the tree.
    std::unique_ptr<unsigned char[]> block(new unsigned char[std::size_t(KDTree::blockSize(n, d))]);
    // For 3000 points in 3 dimensions this is 36000 bytes of coordinates, 96000 for nodes and 8
    // for the header, 132008 in all.
    EXPECT_EQ(KDTree::blockSize(n, d), std::int64_t(n) * d * 4 + std::int64_t(n) * 32 + 8);
    KDTree inBlock, owned;
    inBlock.buildInBlock(points.data(), n, d, block.get());
    owned.build(points.data(), n, d, true);
    std::int32_t header[2];
    // The header is two 32-bit integers at the start of the block; memcpy reads them without
    // casting the byte pointer.
    std::memcpy(header, block.get(), 8);
    EXPECT_EQ(header[0], n);
    EXPECT_EQ(header[1], d);
    EXPECT_NE(inBlock.points(), points.data());
    // Both trees hold copies: changing the caller's points changes nothing.
    std::fill(points.begin(), points.end(), -1.0f);
    // The caller's coordinates are gone by now, so the scan has to use those stored in the block.
    // A tree still reading the caller's array would find nothing, since the boxes start at -0.25
    // or higher and every point there is now at -1.
    const std::vector<float> reference = [&] {
        std::vector<float> p(std::size_t(n) * d);
        std::copy(inBlock.points(), inBlock.points() + p.size(), p.begin());
        return p;
    }();
    for (int q = 0; q < 50; ++q) {
        const std::vector<float> bounds = latticeBox(d, random);
        inBlock.rangeQuery(bounds.data());
        owned.rangeQuery(bounds.data());
        ASSERT_EQ(sortedResults(inBlock), bruteForce(reference, d, bounds));
        ASSERT_EQ(sortedResults(owned), sortedResults(inBlock));
    }
}

TEST(KDTree, NodesFollowTheMedianSplitInvariants)
{
    std::mt19937 random(3);
    const int n = 777, d = 2;
    const std::vector<float> points = latticePoints(n, d, random);
    KDTree tree;
    tree.build(points.data(), n, d, false);
    int leaves = 0;
    // Every point below a node lies on its side of the node's split.
    std::function<std::vector<int>(int, int)> walk = [&](int node, int depth) -> std::vector<int> {
        // A leaf is marked by a point index of 0 or more and has -1 for both children.
        const KDTreeNode& v = tree.nodes()[node];
        if (v.pointIndex >= 0) {
            ++leaves;
            EXPECT_EQ(v.left, -1);
            EXPECT_EQ(v.right, -1);
            return {v.pointIndex};
        }
        EXPECT_EQ(v.left, node + 1);  // pre-order numbering
        // The split axis is not read from the node: it follows from the depth, taking the
        // dimensions in turn.
        const int k = depth % d;
        std::vector<int> left = walk(v.left, depth + 1);
        std::vector<int> right = walk(v.right, depth + 1);
        // Points equal to the split may lie on either side, so both comparisons allow equality.
        for (int p : left) EXPECT_LE(points[std::size_t(p) * d + k], v.split);
        for (int p : right) EXPECT_GE(points[std::size_t(p) * d + k], v.split);
        // An odd count puts the extra point on the right: 777 splits into 388 and 389. This keeps
        // the depth near log2 of n.
        EXPECT_TRUE(left.size() == right.size() || left.size() + 1 == right.size());
        left.insert(left.end(), right.begin(), right.end());
        return left;
    };
    std::vector<int> all = walk(0, 0);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(leaves, n);
    // After sorting, entry i must be i, so no point is lost or stored twice.
    for (int i = 0; i < n; ++i) ASSERT_EQ(all[std::size_t(i)], i);
}

struct BoxCase {
    const char* name;
    std::vector<float> bounds;
    std::vector<std::int32_t> expected;
};

TEST(KDTree, DegenerateBoxesAndTrees)
{
    // Four points in 2 dimensions: (0, 0), (1, 1) twice and (2, 0). The duplicates must both be
    // found, as indices 1 and 2.
    const std::vector<float> points = {0, 0, 1, 1, 1, 1, 2, 0};
    KDTree tree;
    tree.build(points.data(), 4, 2, false);
    const std::vector<BoxCase> cases = {
        {"faces touch points", {1, 2, 0, 1}, {1, 2, 3}},
        {"a point-sized box", {1, 1, 1, 1}, {1, 2}},
        {"lo > hi in x", {2, 0, 0, 1}, {}},
        {"lo > hi in y", {0, 2, 1, 0}, {}},
        {"beside every point", {3, 4, 0, 1}, {}},
    };
    for (const BoxCase& c : cases) {
        tree.rangeQuery(c.bounds.data());
        EXPECT_EQ(sortedResults(tree), c.expected) << c.name;
    }
    // A later query starts its count afresh.
    tree.rangeQuery(cases[0].bounds.data());
    tree.rangeQuery(cases[2].bounds.data());
    EXPECT_EQ(tree.resultCount(), 0);

    const float single[3] = {5, 6, 7};
    KDTree one;
    // A single point makes the root a leaf, so no split is there to narrow the search and the leaf
    // itself must test all three dimensions. The second box misses just in the last one, with 7
    // outside 8 to 9.
    one.build(single, 1, 3, false);
    EXPECT_EQ(one.nodesUsed(), 1);
    const float around[6] = {5, 5, 6, 6, 7, 7};
    one.rangeQuery(around);
    EXPECT_EQ(one.resultCount(), 1);
    const float away[6] = {5, 5, 6, 6, 8, 9};
    one.rangeQuery(away);
    EXPECT_EQ(one.resultCount(), 0);
}

TEST(KDTree, AnEmptyTreeAnswersNothing)
{
    const float everything[4] = {-1e30f, 1e30f, -1e30f, 1e30f};
    KDTree empty;
    // With no points the pointer may be null, and the query must stop before reading a root node.
    empty.build(nullptr, 0, 2, false);
    empty.rangeQuery(everything);
    EXPECT_EQ(empty.resultCount(), 0);

    // By the size formula an empty tree still needs the 8 header bytes.
    std::unique_ptr<unsigned char[]> block(new unsigned char[std::size_t(KDTree::blockSize(0, 2))]);
    KDTree inBlock;
    inBlock.buildInBlock(nullptr, 0, 2, block.get());
    inBlock.rangeQuery(everything);
    EXPECT_EQ(inBlock.resultCount(), 0);
}

TEST(KDTree, NaNCoordinatesAreLeftOutAndSplitNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> points;
    for (int i = 0; i < 64; ++i) {
        points.push_back(float(i));
        // Every third point has NaN in its second coordinate, which makes 22 of the 64.
        points.push_back(i % 3 == 0 ? nan : float(i % 5));
    }
    KDTree tree;
    tree.build(points.data(), 64, 2, false);
    // Even a box this wide must leave the NaN points out, so the query cannot accept a subtree
    // without testing its points.
    const float everything[4] = {-1e30f, 1e30f, -1e30f, 1e30f};
    tree.rangeQuery(everything);
    std::vector<std::int32_t> expected;
    for (int i = 0; i < 64; ++i)
        if (i % 3 != 0) expected.push_back(i);
    EXPECT_EQ(sortedResults(tree), expected);
    // Only points 11, 16 and 17 lie in this box. A NaN used as a split value would fail every
    // comparison and could hide some of them.
    const float some[4] = {10, 20, 1, 2};
    tree.rangeQuery(some);
    EXPECT_EQ(sortedResults(tree), bruteForce(points, 2, std::vector<float>(some, some + 4)));
}

}  // namespace
