/*
 * Runs a coroutine to its end in a local event loop and hands its exception back as a value,
 * aborting the process on a time-out.
 */
#include "coro_test.h"

#include "utils/app_exception.h"

namespace CoroTest {

std::exception_ptr executar(QCoro::Task<> &&task, std::chrono::milliseconds limite) {
    QEventLoop loop;
    bool terminou = false;
    std::exception_ptr erro;
    auto wrapper = [](QCoro::Task<> t, bool *fim, std::exception_ptr *e,
                      QEventLoop *l) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            *e = std::current_exception();
        }
        *fim = true;
        l->quit();
    };
    auto running = wrapper(std::move(task), &terminou, &erro, &loop);
    // A task that never suspended has already called quit, which does nothing before exec, so the
    // loop would wait for the full limit.
    if (!terminou) {
        QTimer::singleShot(limite, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!terminou) {
        // The running coroutine still points at this frame's locals; never return into it.
        qFatal("coroutine did not finish in %lld ms", static_cast<long long>(limite.count()));
    }
    return erro;
}

} // namespace CoroTest
