#pragma once

// Registers the home layer's folder picker and transfer-records dialog with the cloud manager, which makes each
// once when first needed. Called at start-up (and by tests).
void installCloudDialogs();
