#include "platform/FaultGuard.h"

#include <pthread.h>
#include <ucontext.h>

#include <array>
#include <csignal>

namespace zelmo::platform {
namespace {

constexpr std::array kFaultSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The handler must not allocate, since the fault may lie inside the allocator. In a library loaded after the program
// started, the loader would allocate a thread's variable of the default model at its first use, which may be in the
// handler; one of the initial-exec model lies in the block that every thread gets when it starts.
thread_local int guardDepth __attribute__((tls_model("initial-exec"))) = 0;
struct sigaction hostActions[NSIG];

bool WasWrite([[maybe_unused]] const ucontext_t& context) {
#if defined(__x86_64__)
    constexpr greg_t kPageFaultWriteBit = 2;
    return (context.uc_mcontext.gregs[REG_ERR] & kPageFaultWriteBit) != 0;
#else
    return false;
#endif
}

Fault Describe(const siginfo_t& info, const ucontext_t& context) {
    switch (info.si_signo) {
        case SIGSEGV:
            return {FaultCode::AccessViolation, WasWrite(context), reinterpret_cast<uintptr_t>(info.si_addr)};
        case SIGBUS:
            return {FaultCode::InPageError};
        case SIGFPE:
            return {info.si_code == FPE_INTDIV ? FaultCode::IntegerDivideByZero : FaultCode::FloatInvalidOperation};
        default:
            return {FaultCode::IllegalInstruction};
    }
}

void PassToHost(int signal, siginfo_t* info, void* context) {
    const struct sigaction& action = hostActions[signal];
    if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) {
        sigaction(signal, &action, nullptr);
        raise(signal);
    } else if (action.sa_flags & SA_SIGINFO) {
        action.sa_sigaction(signal, info, context);
    } else {
        action.sa_handler(signal);
    }
}

void OnSignal(int signal, siginfo_t* info, void* context) {
    const bool raisedByProcessor = info->si_code > 0;
    if (!raisedByProcessor || guardDepth == 0) {
        PassToHost(signal, info, context);
        return;
    }
    // A handler that throws never returns, so the kernel does not put the signal mask back.
    const auto& interrupted = *static_cast<ucontext_t*>(context);
    pthread_sigmask(SIG_SETMASK, &interrupted.uc_sigmask, nullptr);
    throw Describe(*info, interrupted);
}

/// Installed by the first guard, and taken out again before the library is unloaded.
struct Handlers {
    Handlers() {
        struct sigaction action {};
        action.sa_sigaction = OnSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        for (const int signal : kFaultSignals)
            sigaction(signal, &action, &hostActions[signal]);
    }

    ~Handlers() {
        for (const int signal : kFaultSignals) {
            struct sigaction current {};
            sigaction(signal, nullptr, &current);
            if (current.sa_sigaction == OnSignal)
                sigaction(signal, &hostActions[signal], nullptr);
        }
    }
};

}  // namespace

FaultGuard::FaultGuard() {
    static const Handlers handlers;
    ++guardDepth;
}

FaultGuard::~FaultGuard() {
    --guardDepth;
}

int FaultGuard::Depth() {
    return guardDepth;
}

}  // namespace zelmo::platform
