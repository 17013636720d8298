/*
 * Makes copies of transfer items for a new target and turns items to and from JSON. The writer and
 * the reader mirror each other key by key, so a key changed in one has to change in the other.
 */
#include "TransferCore/TransferItem.h"

#include "TransferCore/JsonFields.h"

#include <utility>

namespace corvane {

TransferItem TransferItem::retargeted(std::string newTargetPath) const
{
    // Starts from a full copy, so a field added to the item later is carried over unless it is
    // reset here.
    TransferItem copy = *this;
    copy.targetPath = std::move(newTargetPath);
    copy.partialPath.reset();
    // The offset counts bytes at the old target; keeping 4096, say, would claim bytes the new one
    // does not hold.
    copy.verifiedOffset = 0;
    if (copy.listed)
        copy.listed->target = ListedAttributes::Target::notListed;
    return copy;
}

void to_json(nlohmann::json &json, const TransferItem &item, DateForm form)
{
    json = Json{{"id", item.id},
                {"jobID", item.jobID},
                {"sourcePath", item.sourcePath},
                {"targetPath", item.targetPath},
                {"state", item.state},
                {"verifiedOffset", item.verifiedOffset},
                {"verificationLevel", item.verificationLevel}};
    // `waitingReason` gets no key, so it is lost when an item goes through JSON.
    writeOptional(json, "partialPath", item.partialPath);
    writeOptional(json, "snapshot", item.snapshot, form);
    writeOptional(json, "totalBytes", item.totalBytes);
    writeOptional(json, "listed", item.listed, form);
}

void from_json(const nlohmann::json &json, TransferItem &item, DateForm form)
{
    // Fills `item` in place: `waitingReason` keeps whatever it held before.
    const Json &object = requireObject(json, "a transfer item");
    item.id = readRequired<Uuid>(object, "id");
    item.jobID = readRequired<Uuid>(object, "jobID");
    item.sourcePath = readRequired<std::string>(object, "sourcePath");
    item.targetPath = readRequired<std::string>(object, "targetPath");
    item.partialPath = readOptional<std::string>(object, "partialPath");
    item.snapshot = readOptional<SourceSnapshot>(object, "snapshot", form);
    item.state = readRequired<TransferState>(object, "state");
    item.verifiedOffset = readRequired<std::int64_t>(object, "verifiedOffset");
    item.verificationLevel = readRequired<VerificationLevel>(object, "verificationLevel");
    item.totalBytes = readOptional<std::int64_t>(object, "totalBytes");
    item.listed = readOptional<ListedAttributes>(object, "listed", form);
}

} // namespace corvane
