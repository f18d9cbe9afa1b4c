/*
 * Compares before writing, so an equal or lower value writes nothing.
 */
#include "app/StoredBest.h"

#include "engine/Store.h"

void storeIfHigher(const char* key, int value) {
    auto& store = engine::Store::instance();
    if (store.getInteger(key) < value) store.setInteger(key, value);
}
