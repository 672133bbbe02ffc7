#pragma once
#include <QMetaObject>
#include <QObject>
#include <exception>
#include <future>
#include <memory>
#include <type_traits>

// Runs f on the thread of contexto (whose event loop runs), after what was
// posted there before; f's value, or its exception, comes through the future.
template <typename F> auto ExecutaEm(QObject *contexto, F f) -> std::future<std::invoke_result_t<F &>> {
    using R = std::invoke_result_t<F &>;
    auto promessa = std::make_shared<std::promise<R>>();
    std::future<R> futuro = promessa->get_future();
    QMetaObject::invokeMethod(contexto, [f = std::move(f), promessa]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                f();
                promessa->set_value();
            } else {
                promessa->set_value(f());
            }
        } catch (...) {
            promessa->set_exception(std::current_exception());
        }
    }, Qt::QueuedConnection);
    return futuro;
}
