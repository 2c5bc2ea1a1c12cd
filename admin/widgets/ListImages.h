// The small pictures of the Monitor lists' rows, drawn rather than kept as files, and the file-type
// picture of a path from the MIME database and the icon theme.
#pragma once

#include <QIcon>

#include <cstdint>
#include <string>

namespace listimages {

// By the image numbers of the request rules: the request's kind, its requester and, from 13 to 29,
// how much of it has arrived.
QIcon RequestImage(int32_t number);
// By the image numbers of the client rules.
QIcon ClientImage(int32_t number);
// By the image numbers of the user rules: an account, and a disabled one.
QIcon UserImage(int32_t number);
// By the image numbers of the proxy rules: a running or stopped service, DHCP, the SSL sides, WWW.
QIcon ProxyImage(int32_t number);
// By the image numbers of the scheduler's rules: a time, delete when done, disabled, never, success,
// failure, a maintenance task.
QIcon SchedulerImage(int32_t number);
// The picture of a file's type by its name's extension; a folder for a name ending in '/', a plain
// file for a type without a picture.
QIcon FileImage(const std::string& name);

}  // namespace listimages
