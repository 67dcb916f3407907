#pragma once

#include "core/Provider.h"
#include "effect/FrameworkHost.h"

#include <functional>

namespace Edit {

class EditService;

// Runs the effect framework's model changes (a palette rename) inside an update scope of the edit
// service that refreshes the time setting pane and notifies the object listeners. UI thread only.
class EditScopeHost : public Effect::EditScopes {
public:
    explicit EditScopeHost(EditService& service) : service(service) {}

    void runInUpdateScope(const std::function<void()>& change) override;

private:
    EditService& service;
    System::Provider<Effect::EditScopes> provider_{*this};
};

} // namespace Edit
