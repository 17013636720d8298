#pragma once

// The stop of one model run that must still report once stopped ("Stopped after…"): the background helper
// drops the outcome of a task whose own stop was requested, so such a model stops its run through a source
// of its own and keeps the task's stop for the model going away, which this forwards into the run's source.
// Made and read on the run's thread.

#include <functional>
#include <memory>
#include <stop_token>

namespace corvane {

class RunStop {
public:
    RunStop(std::stop_token task, std::shared_ptr<std::stop_source> source)
        : source_(std::move(source)), forward_(std::move(task), [this] { source_->request_stop(); })
    {}
    std::stop_token token() const { return source_->get_token(); }

private:
    std::shared_ptr<std::stop_source> source_;
    std::stop_callback<std::function<void()>> forward_;
};

} // namespace corvane
