// The program's precompiled headers and the test framework, for the tests.
#pragma once

#include "program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
