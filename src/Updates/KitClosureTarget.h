#pragma once
// A button target that runs a closure on its action message "fire".

#include "AppKit/Responder.h"

#include <functional>
#include <memory>

namespace corvane {

class KitClosureTarget final : public ns::Responder {
public:
    explicit KitClosureTarget(std::function<void()> run) : run(std::move(run)) {}
    KitClosureTarget() = delete;

    std::function<void()> run;

    bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) override;
};

} // namespace corvane
