#pragma once
// The client of the ConnectZap WhatsApp gateway. Its messages are registered in the
// WhatsApp store like any other; this gateway kind transmits nothing, so the module has
// no operations.
#include "db/DataSet.h"

class TDataClientConnectZap final : public db::DataModule {
public:
    TDataClientConnectZap();
};
