#pragma once
// The goal texts the level-complete popup shows, in the order of a climb from
// level 1: the text shown on completing level n is entry n - 1.
#include <string>
#include <vector>

namespace testing_support {

inline const std::vector<std::string> popupTexts = {
    "Catch 40 Candies to complete Next Level!",
    "Catch 100 Candies to complete Next Level!",
    "Catch 150 Candies to complete Next Level!",
    "Catch 200 Candies to complete Next Level!",
    "Catch 20 Candies to complete Next Level! Touch Down on Right side for Orange Monster , "
    "Touch Down on Left side for Purple Moster and leave for Green.",
    "Catch 40 Candies to complete Next Level!",
    "Catch 100 Candies to complete Next Level!",
    "Catch 150 Candies to complete Next Level!",
    "Catch 200 Candies to complete Next Level!",
    "Catch 20 Green Candies to complete Next Level!",
    "Catch 20 Orange Candies to complete Next Level!",
    "Catch 20 Purple Candies to complete Next Level!",
    "Catch 20 Green , 20 Purple and 20 Orange Candies to complete Next Level!",
    "Catch 50 Green , 50 Purple and 50 Orange Candies to complete Next Level!",
    "Catch 300 Candies to complete Next Level!",
    "Catch 350 Candies to complete Next Level!",
    "Catch 400 Candies to complete Next Level!",
    "Catch 450 Candies to complete Next Level!",
    "You've Completed the Series, That's endless Next Level!",
};

}  // namespace testing_support
