/* The values of zedova:ripple, in C for the operation's class and the C++ run alike. */
#pragma once

/* The record's ranges and the module's own defaults (Amount 10, Ridges 5, Pond); the tests hold
   them to the core's range check and to the record a run with no stored values leaves. */
enum {
    ZEDOVA_RIPPLE_AMOUNT_LOWEST = -100,
    ZEDOVA_RIPPLE_AMOUNT_HIGHEST = 100,
    ZEDOVA_RIPPLE_AMOUNT_DEFAULT = 10,
    ZEDOVA_RIPPLE_RIDGES_LOWEST = 1,
    ZEDOVA_RIPPLE_RIDGES_HIGHEST = 20,
    ZEDOVA_RIPPLE_RIDGES_DEFAULT = 5,
};
