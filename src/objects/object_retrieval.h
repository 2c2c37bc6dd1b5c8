// Object retrieval on a token's session: a token object read by handle into an object of
// its most specific class (objects/object_classes.h), as the Test export dumps it.
#pragma once

#include <p11-kit/pkcs11.h>

#include "objects/zt_object.h"
#include "token/zt_session.h"

namespace zt {

// Reads the object into *object: its class first (C_GetAttributeValue, unless the object
// held there knows it), the object promoted step by step to its final class, then every
// attribute still without a value on its own; a fully read object makes no call. A
// promoted object replaces the one held, which stays the caller's; after a failure before
// a final class *object holds what it held on entry. Failures reach the last error code
// only; only a null object fails, with LIBR_ARGUMENTS_BAD.
void GetObjectAttributes(ZtSession& session, CK_OBJECT_HANDLE hObject, ZtObject** object);

}  // namespace zt
