/*
 * Picks the reader by the data's first bytes and looks up dictionary members.
 */
#include "TransferCore/Profiles/PropertyList.h"

#include "TransferCore/Profiles/BinaryPropertyListReader.h"
#include "TransferCore/Profiles/XmlPropertyListReader.h"

namespace corvane {

PropertyList PropertyList::read(std::string_view data)
{
    if (data.starts_with("bplist"))
        return readBinaryPropertyList(data);
    return readXmlPropertyList(data);
}

const PropertyList *PropertyList::member(std::string_view key) const
{
    const Dictionary *members = dictionary();
    if (!members)
        return nullptr;
    // Searched from the back: of "a" = 1 followed by "a" = 2, the second is found. The pointer
    // refers into this value.
    for (auto it = members->rbegin(); it != members->rend(); ++it) {
        if (it->first == key)
            return &it->second;
    }
    return nullptr;
}

} // namespace corvane
