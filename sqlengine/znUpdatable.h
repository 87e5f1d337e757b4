// Base of every option object: batches changes between BeginUpdate and EndUpdate and passes
// each announced change up the owner chain and to an OnChange handler, so that a change deep
// in a layout option tree reaches whoever watches the top (the text builder's owner).
#pragma once

#include <functional>
#include <stdexcept>

class TznUpdatablePersistent {
public:
    using TNotifyEvent = std::function<void(TznUpdatablePersistent* sender)>;

    explicit TznUpdatablePersistent(TznUpdatablePersistent* owner = nullptr) : Owner(owner) {}
    virtual ~TznUpdatablePersistent() = default;
    TznUpdatablePersistent(const TznUpdatablePersistent&) = delete;
    TznUpdatablePersistent& operator=(const TznUpdatablePersistent&) = delete;

    void BeginUpdate() { ++UpdateCount; }
    // Announces a pending change while the count is still 1, so a change made by a handler
    // during that announcement is swallowed. The count drops even when a handler throws.
    void EndUpdate();
    bool IsUpdating() const { return UpdateCount > 0; }

    // Records a change: announced at once, or at the outermost EndUpdate.
    void Change();

    TznUpdatablePersistent* GetOwner() const { return Owner; }
    int GetUpdateCount() const { return UpdateCount; }

    TNotifyEvent OnChange;

protected:
    // Announces a change: the owner's Change first, then this object's OnChange.
    // An override must call the inherited Changed.
    virtual void Changed();

    // Stores a plain property value and records a change when it differs.
    template <class T>
    void SetField(T& field, const T& value) {
        if (field == value) return;
        field = value;
        Change();
    }

private:
    TznUpdatablePersistent* Owner;
    int UpdateCount = 0;
    bool ChangePending = false;
};

// Raised by EndUpdate without a matching BeginUpdate: a programming error.
class EznUnbalancedUpdate : public std::logic_error {
public:
    EznUnbalancedUpdate() : std::logic_error("EndUpdate without BeginUpdate") {}
};

// RAII pairing of BeginUpdate and EndUpdate.
class TznUpdateScope {
public:
    explicit TznUpdateScope(TznUpdatablePersistent& obj) : Obj(obj) { Obj.BeginUpdate(); }
    ~TznUpdateScope() noexcept(false) {
        // While unwinding, a second exception would terminate: drop handler failures then.
        if (std::uncaught_exceptions() > Uncaught) {
            try {
                Obj.EndUpdate();
            } catch (...) {
            }
        } else {
            Obj.EndUpdate();
        }
    }
    TznUpdateScope(const TznUpdateScope&) = delete;
    TznUpdateScope& operator=(const TznUpdateScope&) = delete;

private:
    TznUpdatablePersistent& Obj;
    int Uncaught = std::uncaught_exceptions();
};
