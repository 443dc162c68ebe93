#include "Cells/CellReflow.h"

#include "Platform/Tuning.h"
#include "QuartzCore/MediaTimingFunction.h"

namespace corvane::CellReflow {

double stiffness()
{
    static const double value = Tuning::value("reflowStiffness", 168.21126723892476, {1, 5000});
    return value;
}

double damping()
{
    static const double value = Tuning::value("reflowDamping", 22.048368699758548, {0.1, 500});
    return value;
}

double duration()
{
    static const double value = Tuning::value("reflowDuration", 0.67, {0.05, 5});
    return value;
}

std::shared_ptr<ca::SpringAnimation> spring(const std::string& keyPath, ns::Any from, ns::Any to)
{
    auto animation = ca::SpringAnimation::make(keyPath);
    animation->setMass(1);
    animation->setStiffness(stiffness());
    animation->setDamping(damping());
    animation->setInitialVelocity(0);
    animation->setFromValue(std::move(from));
    animation->setToValue(std::move(to));
    animation->setDuration(duration());
    animation->setTimingFunction(ca::MediaTimingFunction::linear());
    animation->setFillMode(ca::FillMode::backwards);
    return animation;
}

} // namespace corvane::CellReflow
