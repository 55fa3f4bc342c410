#pragma once
// The client of Google's push-notification service (FCM), a channel of the notification
// engine. It has no operations.
#include "db/DataSet.h"

class TDataClientGoogleFCM final : public db::DataModule {
public:
    TDataClientGoogleFCM();
};
