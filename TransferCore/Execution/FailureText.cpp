#include "TransferCore/Execution/FailureText.h"

namespace corvane {

std::string failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return error.what();
    } catch (...) {
        return "an unknown failure";
    }
}

} // namespace corvane
