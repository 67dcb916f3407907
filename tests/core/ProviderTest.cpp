#include "core/Provider.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

class Greeter {
public:
    virtual ~Greeter() = default;
    virtual int greet() const = 0;
};

class FixedGreeter : public Greeter {
public:
    explicit FixedGreeter(int value) : value_(value) {}
    int greet() const override { return value_; }

private:
    int value_;
    System::Provider<Greeter> provider_{*this};
};

TEST(Provider, NoProviderIsNullAndGetFails) {
    EXPECT_EQ(System::findService<Greeter>(), nullptr);
    try {
        System::service<Greeter>();
        ADD_FAILURE() << "no provider, yet service returned";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "singleton instance not created.");
    }
}

TEST(Provider, TheNewestLivingProviderAnswersWhateverOrderTheyGoIn) {
    auto real = std::make_unique<FixedGreeter>(1);
    EXPECT_EQ(System::service<Greeter>().greet(), 1);
    {
        FixedGreeter fake(2);
        EXPECT_EQ(System::service<Greeter>().greet(), 2);
    }
    EXPECT_EQ(System::service<Greeter>().greet(), 1);

    // The older provider goes first: the newer one stays.
    auto newer = std::make_unique<FixedGreeter>(3);
    real.reset();
    EXPECT_EQ(System::service<Greeter>().greet(), 3);
    newer.reset();
    EXPECT_EQ(System::findService<Greeter>(), nullptr);
}

// Under ThreadSanitizer: lookups on other threads race with nothing while registrations come and go.
TEST(Provider, LookupsFromOtherThreadsWhileProvidersComeAndGo) {
    FixedGreeter base(7);
    FixedGreeter shadow(8);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done.load()) {
            int value = System::service<Greeter>().greet();
            if (value != 7 && value != 8)
                ++wrong;
        }
    });
    for (int i = 0; i < 1000; ++i) {
        System::Provider<Greeter> again(base);
        System::Provider<Greeter> over(shadow);
    }
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
