// The tests' precompiled headers: the program's, and all of Qt Core, which every test's Qt Test module header brings
// in. Qt Test itself stays out: its headers read each test folder's own QT_TESTCASE_BUILDDIR.
#pragma once
#include "pch.h"
#ifdef __cplusplus
#include <QtCore>
#endif
