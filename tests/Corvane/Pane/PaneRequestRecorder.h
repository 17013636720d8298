#pragma once

// Counts the actions a pane asked its view for, from the recorder's making on.

#include "Corvane/Pane/PaneModel.h"

#include <QObject>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace corvane::test {

class RequestRecorder {
public:
    explicit RequestRecorder(PaneModel &pane)
    {
        QObject::connect(&pane, &PaneModel::requested, &context_,
                         [this](PaneModel::Request request) { requests.push_back(request); });
    }

    std::int64_t count(PaneModel::Request request) const
    {
        return static_cast<std::int64_t>(std::count(requests.begin(), requests.end(), request));
    }

    std::vector<PaneModel::Request> requests;

private:
    QObject context_;
};

} // namespace corvane::test
