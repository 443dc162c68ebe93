#pragma once
// The launcher's login item as the caller provides it. Registering can fail; a failure is a
// result (false), never an exception.

namespace corvane {

class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    // Read afresh at each use.
    virtual bool isRegistered() = 0;
    // True on success. (`register` is a C++ keyword.)
    virtual bool register_() = 0;
    virtual bool unregister() = 0;
};

} // namespace corvane
