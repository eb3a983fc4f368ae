// Serialisable objects: the base class's default behaviour. The growable
// array is a template and lives wholly in ClassObject.h.
#include "MapCommon/ClassObject.h"

CClassObject::~CClassObject() {}

int CClassObject::Serialize(CFSStreamBuffer &) { return 0; }

int CClassObject::IsSerializable() const { return 0; }
