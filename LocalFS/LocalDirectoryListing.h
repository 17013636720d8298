#pragma once

#include "TransferCore/ListingResult.h"

#include <string>

namespace corvane::LocalDirectoryListing {

// Lists a local folder in the order the file system returns its entries (hidden ones included, "." and ".."
// left out). Each entry is described without following links, from one fstatat relative to the open folder.
// An entry that vanishes between the read and its fstatat is left out and not counted; a name that is not
// valid UTF-8 cannot become a RemoteEntry name and is counted in `unreadable`, as is any name that is not one
// path component (TransferCore/FolderListing.h). Any other failure fails the
// whole listing with a TransferError naming the folder. Blocks on the file system; any thread.
ListingResult lenient(const std::string &folder);

// As `lenient`, but refuses a listing that would be incomplete: a folder with names that are not valid
// UTF-8 fails with category unsupportedOperation.
std::vector<RemoteEntry> strict(const std::string &folder);

} // namespace corvane::LocalDirectoryListing
