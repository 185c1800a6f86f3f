#pragma once

#include "services/ComObject.h"
#include "services/LiveObject.h"
#include "services/MediaGatewayCommon.h"
#include "services/SignalizationTasks.h"

namespace zelmo {

/// Starts a term that needs slow work: first on a worker, then on the signalization thread. The task does not keep
/// the term alive; the term cancels it on its last Release.
template <class Term>
class TwoStepTask : public ProcessorTask {
public:
    void Start() { Services().taskProcessor.Require()->Enqueue(this); }
    /// From any thread.
    void Cancel() {
        term_.Clear();
        OnCancel();
    }

    void Process() final {
        if (secondStep_) {
            if (const ComPtr<Term> term = term_.Lock())
                HandOver(*term);
        } else if (!term_.IsCleared() && Prepare() && !term_.IsCleared()) {
            secondStep_ = true;
            EnqueueTask(this);
        }
    }

protected:
    TwoStepTask(const char* className, const char* constructorName, Term& term)
        : ProcessorTask(className), term_(&term), live_(this, className, constructorName) {}

    /// The first step, which must not touch the term. False ends the task.
    virtual bool Prepare() = 0;
    /// The second step, with a reference to the term held.
    virtual void HandOver(Term& term) = 0;
    /// Stops what the first step has left running, on the thread that cancels. A term that goes during the first step
    /// gets no second one, so what the task holds goes with it at the end of the first.
    virtual void OnCancel() {}

private:
    WeakLink<Term> term_;
    bool secondStep_ = false;
    LiveObject live_;
};

}  // namespace zelmo
