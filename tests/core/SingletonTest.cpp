#include "core/Singleton.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Counts its lives so that the tests can see when the singleton destroys it.
class CountedService {
public:
    explicit CountedService(int value = 0) : value(value) { ++alive; }
    ~CountedService() { --alive; }

    static inline int alive = 0;
    int value;

private:
    System::Singleton<CountedService>::Registration registration_{*this};
};

using Service = System::Singleton<CountedService>;

TEST(Singleton, UsedBeforeCreationFails) {
    ASSERT_EQ(Service::find(), nullptr);
    try {
        Service::get();
        ADD_FAILURE() << "no instance, yet get returned";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "singleton instance not created.");
    }
}

TEST(Singleton, CreatesAreCountedAndTheLastReleaseDestroys) {
    CountedService& made = Service::create(7);
    EXPECT_EQ(&Service::get(), &made);
    // A second holder gets the same instance; its arguments make nothing.
    EXPECT_EQ(&Service::create(8), &made);
    EXPECT_EQ(made.value, 7);
    EXPECT_EQ(CountedService::alive, 1);

    Service::release();
    EXPECT_EQ(Service::find(), &made);
    Service::release();
    EXPECT_EQ(Service::find(), nullptr);
    EXPECT_EQ(CountedService::alive, 0);

    Service::release(); // one too many: nothing happens
    Service::create(9);
    EXPECT_EQ(Service::get().value, 9);
    Service::release();
    EXPECT_EQ(CountedService::alive, 0);
}

TEST(Singleton, APlainObjectIsTheInstanceWhileItLives) {
    {
        CountedService local(3);
        EXPECT_EQ(&Service::get(), &local);
    }
    EXPECT_EQ(Service::find(), nullptr);
    EXPECT_THROW(Service::get(), std::runtime_error);
}

} // namespace
