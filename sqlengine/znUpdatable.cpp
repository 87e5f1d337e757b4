// Change batching and propagation of option objects.
#include "sqlengine/znUpdatable.h"

void TznUpdatablePersistent::EndUpdate() {
    if (UpdateCount <= 0) throw EznUnbalancedUpdate();
    // Cleared after the announcement (a change made by a handler meanwhile is dropped), and
    // on the way out of a throwing handler too, so the object never stays half-updated.
    struct Finish {
        TznUpdatablePersistent& Self;
        bool Announcing;
        ~Finish() {
            if (Announcing) Self.ChangePending = false;
            --Self.UpdateCount;
        }
    } finish{*this, UpdateCount == 1 && ChangePending};
    if (finish.Announcing) Changed();
}

void TznUpdatablePersistent::Change() {
    if (IsUpdating())
        ChangePending = true;
    else
        Changed();
}

void TznUpdatablePersistent::Changed() {
    if (Owner) Owner->Change();
    if (OnChange) OnChange(this);
}
