/*
 * Checks a pool whose objects come back to it when their last shared handle goes. take() hands out
 * a spare that passes the predicate, or else drops the spares and calls the factory. The fixture
 * keeps at most two spares and counts the living objects, which tells a kept spare from a freed
 * one.
 */
#include "core/Recycler.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Counts the ones alive, so that a test sees which were freed.
struct Sized {
    explicit Sized(int size, int& alive) : size(size), alive(alive) { ++alive; }
    ~Sized() { --alive; }
    Sized(const Sized&) = delete;
    Sized& operator=(const Sized&) = delete;
    int size;
    int& alive;
};

class RecyclerTest : public testing::Test {
protected:
    std::shared_ptr<Sized> take(int size) {
        return recycler->take([size](const Sized& spare) { return spare.size == size; },
                              [&] { return std::make_unique<Sized>(size, alive); });
    }

    int alive = 0;
    // Declared after alive, which the spares' destructors count down: members are destroyed in
    // reverse order, so the counter is still there.
    std::shared_ptr<System::Recycler<Sized>> recycler = std::make_shared<System::Recycler<Sized>>(2);
};

TEST_F(RecyclerTest, AnObjectLetGoIsTakenAgainWhereItFits) {
    auto first = take(4);
    const Sized* given = first.get();
    first.reset();
    EXPECT_EQ(alive, 1) << "kept as a spare";
    auto again = take(4);
    EXPECT_EQ(again.get(), given);
    EXPECT_EQ(recycler->spares(), 0u);
}

TEST_F(RecyclerTest, SparesThatDoNotFitGoAndANewOneIsMade) {
    take(4).reset();
    take(5).reset();
    auto other = take(6);
    EXPECT_EQ(other->size, 6);
    EXPECT_EQ(alive, 1) << "the spares of 4 and 5 went";
    EXPECT_EQ(recycler->spares(), 0u);
}

TEST_F(RecyclerTest, NoMoreSparesThanKeptAreHeld) {
    std::vector<std::shared_ptr<Sized>> taken;
    for (int i = 0; i < 5; ++i)
        taken.push_back(take(4));
    // The five handles go together: two objects stay as spares and three are freed, so alive drops
    // from 5 to 2.
    taken.clear();
    EXPECT_EQ(recycler->spares(), 2u);
    EXPECT_EQ(alive, 2);
}

TEST_F(RecyclerTest, AnObjectOutlivingItsOwnersHandleStillComesBack) {
    auto kept = take(4);
    recycler.reset();
    kept.reset(); // the recycler lives on in what it handed out, then goes with its spare
    EXPECT_EQ(alive, 0);
}

} // namespace
