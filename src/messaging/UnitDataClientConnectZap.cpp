#include "messaging/UnitDataClientConnectZap.h"

TDataClientConnectZap::TDataClientConnectZap() : db::DataModule("DataClientConnectZap") {}
