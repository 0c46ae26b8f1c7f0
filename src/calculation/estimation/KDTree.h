#pragma once
// A static k-d tree over single-precision points, built once and then asked
// for every point inside a closed axis-aligned box. One leaf per point, median
// splits, the split dimension cycling with the depth.
//
// Threads: rangeQuery(bounds) writes its result into the tree, so one tree
// answers one such query at a time; the overload that fills the caller's list
// only reads the tree, and any number of threads may run it at once. Points
// and nodes are only read after the build.

#include <cstdint>
#include <vector>

struct KDTreeNode {
    float split = 0.0f;            // inner node: the median's coordinate in the node's dimension
    std::int32_t pointIndex = -1;  // leaf: its point; inner node: -1
    std::int32_t left = -1;
    std::int32_t right = -1;
};
static_assert(sizeof(KDTreeNode) == 16, "the block layout counts 16 bytes per node");

class KDTree {
public:
    KDTree() = default;
    KDTree(const KDTree&) = delete;
    KDTree& operator=(const KDTree&) = delete;
    virtual ~KDTree() = default;

    // Builds over n points of d coordinates, point i at points[i * d]. The
    // points are borrowed unless copyPoints is set; they and nodeArray (room
    // for 2n nodes, or null for an owned array) must outlive the tree. Points
    // with a NaN coordinate lie in no box and are left out. Returns 0.
    int build(const float* points, std::int32_t n, std::int32_t d, bool copyPoints, KDTreeNode* nodeArray = nullptr);
    // Writes n, d and a copy of the points into block (blockSize(n, d) bytes,
    // aligned for float), then builds with the block's points and node area.
    int buildInBlock(const float* points, std::int32_t n, std::int32_t d, void* block);
    static std::int64_t blockSize(std::int32_t n, std::int32_t d);

    // bounds: one (lo, hi) pair per dimension; both bounds inclusive. Fills
    // results() with the indices of the points inside, in leaf order, and
    // resultCount(). A box with lo > hi in some dimension holds nothing.
    int rangeQuery(const float* bounds);
    // The same indices, in the same order, into `found` (replacing its content).
    void rangeQuery(const float* bounds, std::vector<std::int32_t>& found) const;

    std::int32_t resultCount() const { return resultCount_; }
    const std::int32_t* results() const { return results_.data(); }

    std::int32_t dimensions() const { return d_; }
    std::int32_t pointCount() const { return n_; }
    std::int32_t nodesUsed() const { return nodesUsed_; }
    const KDTreeNode* nodes() const { return nodes_; }
    const float* points() const { return points_; }

    // Above 1, the build reports its stages on standard output.
    std::int32_t verbosity = 0;

private:
    float coordinate(std::int32_t point, std::int32_t k) const { return points_[std::int64_t(point) * d_ + k]; }
    std::int32_t newNode();
    std::int32_t* takeIndices(std::int64_t count);
    void sortByDimension(std::int32_t* list, std::int32_t n, std::int32_t k) const;
    std::int32_t buildNode(std::int32_t* list, std::int32_t n, std::int32_t k);
    // Calls emit(point) for each point of the subtree inside bounds, in leaf order.
    template <typename Emit>
    void searchNode(std::int32_t node, const float* bounds, std::int32_t k, Emit& emit) const;

    std::int32_t d_ = 0;
    std::int32_t n_ = 0;
    const float* points_ = nullptr;
    std::vector<float> ownedPoints;
    std::int32_t resultCount_ = 0;
    std::vector<std::int32_t> results_;
    KDTreeNode* nodes_ = nullptr;
    std::vector<KDTreeNode> ownedNodes;
    std::int32_t nodesUsed_ = 0;
    std::int32_t nodeCapacity = 0;
    // Build-time only: points that take part, their ranks per dimension, the
    // rank-order scan buffer and the index lists of the rank path.
    std::int32_t usable = 0;
    std::vector<std::int32_t> ranks;
    std::vector<std::int32_t> scratch;
    std::vector<std::int32_t> indexPool;
    std::int64_t poolUsed = 0;
};
