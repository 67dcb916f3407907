#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace System {

class IniFile;

// One group of options bound to a section of the settings document. The owner declares the group,
// then its members and parameters, then the Binding, in this order, so that the binding is
// destroyed (and stores the group) while the parameters still exist.
// Groups belong to the UI thread and have no lock.
class Config {
public:
    class Parameter {
    public:
        Parameter(Config& group, const char* key);
        Parameter(const Parameter&) = delete;
        Parameter& operator=(const Parameter&) = delete;
        virtual ~Parameter() = default;

        // Sets the member from the stored text; a text that does not convert gives the default.
        virtual void load(const std::string& text) = 0;
        virtual void save(std::string& text) const = 0;
        virtual void reset() = 0;

        const char* const key;
    };

    template <typename T> class Value {
    protected:
        Value(T* target, T defaultValue) : target(target), defaultValue(std::move(defaultValue)) {}

        T* const target;
        const T defaultValue;
    };

    class Int : public Parameter, public Value<int32_t> {
    public:
        Int(Config& group, const char* key, int32_t* target, int32_t defaultValue);
        void load(const std::string& text) override;
        void save(std::string& text) const override;
        void reset() override;
    };

    class Float : public Parameter, public Value<float> {
    public:
        Float(Config& group, const char* key, float* target, float defaultValue);
        void load(const std::string& text) override;
        void save(std::string& text) const override;
        void reset() override;
    };

    class String : public Parameter, public Value<std::u16string> {
    public:
        String(Config& group, const char* key, std::u16string* target, std::u16string_view defaultValue);
        void load(const std::string& text) override;
        void save(std::string& text) const override;
        void reset() override;
    };

    // Loads the group when the owner is built and stores it when the owner goes. While it lives the
    // group can be stored and reloaded at any time on the UI thread (the settings dialogs do); a group
    // that other threads read names the mutex that guards its members, held while it reloads.
    class Binding {
    public:
        Binding(Config& group, IniFile& document, std::mutex* guard = nullptr);
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;
        ~Binding();

        // Every living group bound to the document stores its parameters into it.
        static void storeAll(IniFile& document);
        // Every living group of the section bound to the document loads again from it.
        static void reloadSection(IniFile& document, std::string_view section);

    private:
        Config& group;
        IniFile& document;
        std::mutex* guard;
    };

    // A null section makes a group that neither loads nor saves.
    explicit Config(const char* section);
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Reads only; a missing section or key, or a bad text, gives that parameter its default.
    void load(const IniFile& document);
    // Writes every parameter's key into the section, creating both when missing.
    void save(IniFile& document) const;

    const char* const section;

private:
    std::vector<Parameter*> parameters;
};

} // namespace System
