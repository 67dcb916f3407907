/*
 * Checks a registry that hands out the living object behind an interface. A Provider registers an
 * object for as long as the Provider itself lives; service() returns the newest one registered or
 * throws, while findService() returns null when there is none. The registrations are shared by the
 * whole process, so a test must let its providers go before it ends, or those that expect none
 * would fail.
 */
#include "core/Provider.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <typeinfo>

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
    // Declared after value_, so the value is set before the object can be looked up, and the
    // registration goes first on destruction.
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
    // These two stay registered for the whole run, so the reader finds a provider at any moment.
    // An exception from service() on its thread would end the process.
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
        // The newest registration changes within one round: 8 from shadow, 7 with again, 8 with
        // over, then back through 7 to 8 as they go.
        System::Provider<Greeter> again(base);
        System::Provider<Greeter> over(shadow);
    }
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

class Unprovided {
public:
    virtual ~Unprovided() = default;
};

// Never called: a lookup is listed because the code holds it, not because it ran.
[[maybe_unused]] Unprovided* lookUpUnprovided() {
    return System::findService<Unprovided>();
}

// The result points into the list itself, so the test can hold it and ask provided() again after a
// provider has come or gone. Null means that no lookup of the type is listed.
const System::LookedUpService* lookedUp(const std::type_info& type) {
    for (const System::LookedUpService& service : System::lookedUpServices()) {
        if (*service.type == type)
            return &service;
    }
    return nullptr;
}

TEST(Provider, EveryLookupInTheProgramIsListedWithWhetherAProviderLives) {
    const System::LookedUpService* unprovided = lookedUp(typeid(Unprovided));
    ASSERT_NE(unprovided, nullptr);
    EXPECT_FALSE(unprovided->provided());
    const System::LookedUpService* greeter = lookedUp(typeid(Greeter));
    ASSERT_NE(greeter, nullptr);
    EXPECT_FALSE(greeter->provided());
    {
        FixedGreeter living(3);
        EXPECT_TRUE(greeter->provided());
    }
    EXPECT_FALSE(greeter->provided());
    // Each interface once, however many places look it up.
    EXPECT_EQ(std::count_if(
                  System::lookedUpServices().begin(), System::lookedUpServices().end(),
                  [](const System::LookedUpService& service) { return *service.type == typeid(Greeter); }),
              1);
}

} // namespace
