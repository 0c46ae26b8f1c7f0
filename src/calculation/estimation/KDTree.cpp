/*
 * Builds a balanced k-d tree and answers box queries by walking it. The build drops NaN points,
 * ranks the rest in every dimension, then splits recursively at the median, by a rank scan for
 * large subsets and a heapsort for small ones. Nodes refer to each other by index, with -1 for
 * none, and the root is node 0. Queries start there at dimension 0 and cycle dimensions exactly as
 * the build did.
 */
#include "calculation/estimation/KDTree.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <utility>

// A header of 8 bytes, 4 per coordinate and two 16-byte nodes per point: 10 points in 3 dimensions
// take 120 + 320 + 8 = 448 bytes. Widening n first keeps the products in 64 bits.
std::int64_t KDTree::blockSize(std::int32_t n, std::int32_t d)
{
    return std::int64_t(n) * d * 4 + std::int64_t(n) * 2 * 16 + 8;
}

int KDTree::buildInBlock(const float* points, std::int32_t n, std::int32_t d, void* block)
{
    auto* bytes = static_cast<unsigned char*>(block);
    std::memcpy(bytes, &n, 4);
    std::memcpy(bytes + 4, &d, 4);
    auto* blockPoints = reinterpret_cast<float*>(bytes + 8);
    if (n > 0 && d > 0) std::memcpy(blockPoints, points, std::size_t(n) * std::size_t(d) * sizeof(float));
    // Nodes follow the points directly, at byte 128 for 10 points in 3 dimensions. The tree keeps
    // pointers into the block, so the block must outlive it.
    auto* blockNodes = reinterpret_cast<KDTreeNode*>(bytes + 8 + std::int64_t(4) * n * d);
    return build(blockPoints, n, d, false, blockNodes);
}

// A tree over n points needs 2n - 1 nodes, which fits either capacity. The -1 of a full array
// would be stored as a missing child, where a search stops.
std::int32_t KDTree::newNode()
{
    if (nodesUsed_ >= nodeCapacity) return -1;
    return nodesUsed_++;
}

// Hands out consecutive stretches that are never given back singly. The pool keeps its size during
// the recursion, so earlier lists stay valid; a refused request takes nothing.
std::int32_t* KDTree::takeIndices(std::int64_t count)
{
    if (poolUsed + count > std::int64_t(indexPool.size())) return nullptr;
    std::int32_t* taken = indexPool.data() + poolUsed;
    poolUsed += count;
    return taken;
}

void KDTree::sortByDimension(std::int32_t* list, std::int32_t n, std::int32_t k) const
{
    // Heapsort: in place, no memory of its own; NaN points never get here.
    auto siftDown = [&](std::int32_t start, std::int32_t end) {
        // The point is held aside while larger children move up, and is written once into the gap
        // that remains.
        const std::int32_t placed = list[start];
        const float value = coordinate(placed, k);
        std::int32_t at = start;
        for (;;) {
            std::int32_t child = 2 * at + 1;
            if (child >= end) break;
            if (child + 1 < end && coordinate(list[child + 1], k) > coordinate(list[child], k)) ++child;
            if (!(coordinate(list[child], k) > value)) break;
            list[at] = list[child];
            at = child;
        }
        list[at] = placed;
    };
    for (std::int32_t start = n / 2 - 1; start >= 0; --start) siftDown(start, n);
    // The heap's largest element goes to the end of the shrinking range, which leaves the list
    // ascending.
    for (std::int32_t end = n - 1; end > 0; --end) {
        std::swap(list[0], list[end]);
        siftDown(0, end);
    }
}

// Needs n of at least 1. Halving keeps that true for both children: 5 points split into 2 and 3,
// and the median is the first of the right half.
std::int32_t KDTree::buildNode(std::int32_t* list, std::int32_t n, std::int32_t k)
{
    const std::int32_t node = newNode();
    if (node < 0) return -1;
    if (n == 1) {
        nodes_[node] = KDTreeNode{0.0f, list[0], -1, -1};
        return node;
    }
    const std::int32_t m = n / 2;
    std::int32_t* leftList = nullptr;
    std::int32_t* rightList = nullptr;
    std::int32_t median = -1;
    // A large subset is split by one scan over the rank slots; a small one is
    // heapsorted in place. The pool is sized for the scans; should it run dry,
    // the sort still gives a valid split.
    if (double(n) * std::log(double(n)) >= double(usable)) {
        // The right half may hold m + 1 points when n is odd. If only the left list could be had,
        // rightList stays null and the sort branch replaces both.
        leftList = takeIndices(m + 1);
        rightList = leftList ? takeIndices(m + 1) : nullptr;
    }
    if (rightList) {
        const std::int32_t* rank = ranks.data() + std::int64_t(k) * n_;
        std::fill(scratch.begin(), scratch.end(), -1);
        // Ranks are unique even among equal coordinates, so no two points share a slot, and
        // reading the slots upward yields sorted order.
        for (std::int32_t i = 0; i < n; ++i) scratch[rank[list[i]]] = list[i];
        std::int32_t j = 0;
        for (std::int32_t slot = 0; slot < usable; ++slot) {
            const std::int32_t point = scratch[slot];
            if (point < 0) continue;
            if (j < m)
                leftList[j] = point;
            else
                rightList[j - m] = point;
            ++j;
        }
        median = rightList[0];
    } else {
        sortByDimension(list, n, k);
        leftList = list;
        rightList = list + m;
        median = list[m];
    }
    // Points equal to the median may land on either side, so the left subtree is at most split and
    // the right at least split.
    nodes_[node] = KDTreeNode{coordinate(median, k), -1, -1, -1};
    const std::int32_t next = (k + 1) % d_;
    const std::int32_t left = buildNode(leftList, m, next);
    const std::int32_t right = buildNode(rightList, n - m, next);
    nodes_[node].left = left;
    nodes_[node].right = right;
    return node;
}

int KDTree::build(const float* points, std::int32_t n, std::int32_t d, bool copyPoints, KDTreeNode* nodeArray)
{
    d_ = d;
    // With no points or no dimensions the count becomes 0, the build stops early and later queries
    // find nothing.
    n_ = n > 0 && d > 0 ? n : 0;
    if (copyPoints && n_ > 0) {
        ownedPoints.assign(points, points + std::int64_t(n_) * d_);
        points_ = ownedPoints.data();
    } else {
        points_ = points;
    }
    if (nodeArray) {
        nodes_ = nodeArray;
        nodeCapacity = 2 * n_;
    } else {
        ownedNodes.assign(std::size_t(2) * n_ + 1, KDTreeNode{});
        nodes_ = ownedNodes.data();
        nodeCapacity = 2 * n_ + 1;
    }
    nodesUsed_ = 0;

    // A NaN coordinate fails no bound test, so such a point would turn up in
    // every box that reaches its leaf, and as a median it would cut off both
    // subtrees: leave it out.
    std::vector<std::int32_t> list;
    list.reserve(n_);
    for (std::int32_t i = 0; i < n_; ++i) {
        // Only NaN excludes a point; infinite coordinates are kept and sort normally.
        bool finite = true;
        for (std::int32_t k = 0; k < d_; ++k) finite = finite && !std::isnan(coordinate(i, k));
        if (finite) list.push_back(i);
    }
    usable = std::int32_t(list.size());
    if (usable == 0) return 0;

    scratch.assign(usable, -1);
    // Room for about one full set of indices per tree level: 1000 points give 1004 * 10 entries. A
    // single point gives none, as its root is already a leaf.
    indexPool.assign(std::size_t((usable + 4) * std::ceil(std::log(double(usable)) / std::log(2.0))), 0);
    poolUsed = 0;

    if (verbosity > 1) std::cout << "KDTree: Sorting points\n";
    // Rows are indexed by original point number, so they span all n_ points; omitted ones keep -1
    // and are never looked up.
    ranks.assign(std::size_t(d_) * n_, -1);
    std::vector<std::int32_t> order;
    for (std::int32_t k = 0; k < d_; ++k) {
        order = list;
        sortByDimension(order.data(), usable, k);
        std::int32_t* rank = ranks.data() + std::int64_t(k) * n_;
        for (std::int32_t r = 0; r < usable; ++r) rank[order[r]] = r;
    }
    if (verbosity > 1) std::cout << "KDTree: Done sorting points\n";

    buildNode(list.data(), usable, 0);

    // Swapping with an empty vector gives the memory back, which clear() would not. The finished
    // nodes hold point numbers, not pointers into these buffers.
    std::vector<std::int32_t>().swap(ranks);
    std::vector<std::int32_t>().swap(scratch);
    std::vector<std::int32_t>().swap(indexPool);
    if (verbosity > 1) std::cout << "KDTree: Done creating tree\n";
    return 0;
}

template <typename Emit>
void KDTree::searchNode(std::int32_t node, const float* bounds, std::int32_t k, Emit& emit) const
{
    if (node < 0) return;
    const KDTreeNode& v = nodes_[node];
    if (v.pointIndex < 0) {
        const std::int32_t next = (k + 1) % d_;
        // Equality enters both sides because of ties: for a split of 5 and a box from 5 to 8,
        // points at exactly 5 may also lie on the left.
        if (v.split >= bounds[2 * k]) searchNode(v.left, bounds, next, emit);
        if (v.split <= bounds[2 * k + 1]) searchNode(v.right, bounds, next, emit);
        return;
    }
    // The splits passed on the way down do not prove that a point is inside, so every coordinate
    // is tested here.
    for (std::int32_t j = 0; j < d_; ++j) {
        const float a = coordinate(v.pointIndex, j);
        if (a < bounds[2 * j] || a > bounds[2 * j + 1]) return;
    }
    emit(v.pointIndex);
}

int KDTree::rangeQuery(const float* bounds)
{
    // Each point has one leaf, so n_ entries suffice for any box. Entries from resultCount_ onward
    // may be left over from an earlier query.
    if (results_.size() != std::size_t(n_)) results_.assign(n_, 0);
    resultCount_ = 0;
    auto keep = [this](std::int32_t point) { results_[resultCount_++] = point; };
    searchNode(nodesUsed_ > 0 ? 0 : -1, bounds, 0, keep);
    return 0;
}

void KDTree::rangeQuery(const float* bounds, std::vector<std::int32_t>& found) const
{
    found.clear();
    auto keep = [&found](std::int32_t point) { found.push_back(point); };
    // An empty or unbuilt tree starts at -1, so nodes_ is not touched.
    searchNode(nodesUsed_ > 0 ? 0 : -1, bounds, 0, keep);
}
