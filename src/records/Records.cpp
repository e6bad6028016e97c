/*
 * Defines the shared test rules, with 1 and 3 on at start, and the current link's ID.
 */
#include "records/Records.h"

bool gbTestMyLinkAtRecipSite = true;
bool gbTestMyImageAtRecipSite = false;
bool gbTestRecipLinkAtMySite = true;
bool gbTestRecipImageAtMySite = false;

qint32 glCurrentLinkID = 0;
