#pragma once

namespace quill {

/// A subscription to a desktop notification; destroying it ends the subscription.
class Observation {
public:
    virtual ~Observation() = default;
};

} // namespace quill
