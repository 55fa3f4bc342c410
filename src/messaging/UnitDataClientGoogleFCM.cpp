#include "messaging/UnitDataClientGoogleFCM.h"

TDataClientGoogleFCM::TDataClientGoogleFCM() : db::DataModule("DataClientGoogleFCM") {}
