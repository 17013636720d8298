#pragma once

// The two folders of TwoFolders.h in a whole application model: its left side on "from", its right side on
// "to", the left side focused.

#include "Corvane/App/AppModel.h"
#include "Corvane/Queue/QueueModel.h"
#include "tests/Corvane/Queue/QueueTestSupport.h"
#include "tests/Corvane/TwoFolders.h"

#include <memory>

namespace corvane::test {

class TwoFoldersApp : public TwoFoldersTest {
protected:
    PaneSides &makeSides() override
    {
        model = std::make_unique<AppModel>();
        return model->sides();
    }
    PaneSides &sides() const override { return model->sides(); }

    // Waits until the queue has rows and all of them have finished.
    bool queueSettled() const { return test::queueSettled(model->queue()); }

    std::unique_ptr<AppModel> model;
};

} // namespace corvane::test
