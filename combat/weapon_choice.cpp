// Choosing a weapon by category or by cycling under the weapon level and the weapon mask; which weapons are thrown.
#include "combat/weapon_choice.h"

#include "combat/weapon_table.h"

#include <algorithm>

namespace {

constexpr int kLevelsPerCategory = 4;
static_assert(kWeaponCategoryCount * kLevelsPerCategory == kWeaponCount, "each weapon is one level of one category");
constexpr int kThrownCategory = kWeaponCategoryCount - 1;

bool allowed(const WeaponChoiceRules& rules, int category, int level)
{
    // Level is tested before the mask is read: level 0 of category 0 would otherwise read before it.
    if (level < 1 || level > kLevelsPerCategory || category < 0 || category >= kWeaponCategoryCount)
        return false;
    if (rules.mask.size() < size_t(kWeaponCount))
        return false;
    return rules.mask[size_t(kLevelsPerCategory * category + level - 1)] == '*';
}

} // namespace

void computeCategoryLevels(WeaponChoiceRules& rules, const int (&choice)[kWeaponCategoryCount])
{
    for (int c = 0; c < kWeaponCategoryCount; ++c)
        rules.categoryLevel[c] = std::min(choice[c] + 1, rules.weaponLevel);
}

int wrapCategory(int category)
{
    if (category < 0)
        return kWeaponCategoryCount - 1;
    if (category >= kWeaponCategoryCount)
        return 0;
    return category;
}

int allowedLevel(const WeaponChoiceRules& rules, int category)
{
    if (category < 0 || category >= kWeaponCategoryCount)
        return 0;
    const int configured = rules.categoryLevel[category];
    if (allowed(rules, category, configured))
        return configured;
    // The weapon level comes from the account service: never above the four levels of a category.
    int level = std::min(rules.weaponLevel, kLevelsPerCategory);
    while (level >= 1 && !allowed(rules, category, level))
        --level;
    return std::max(level, 0);
}

int chooseCategoryWeapon(const WeaponChoiceRules& rules, int category)
{
    const int level = allowedLevel(rules, category);
    return level >= 1 ? kLevelsPerCategory * category + level - 1 : -1;
}

int chooseCycledWeapon(const WeaponChoiceRules& rules, int& category, bool forward)
{
    int c = wrapCategory(category);
    for (int tried = 0; tried < kWeaponCategoryCount; ++tried) {
        c = wrapCategory(c + (forward ? 1 : -1));
        const int index = chooseCategoryWeapon(rules, c);
        if (index >= 0) {
            category = c;
            return index;
        }
    }
    return -1;
}

int chooseFreeCycledWeapon(int held, bool forward)
{
    int n = held + (forward ? 1 : -1);
    if (n < 0 || n >= kWeaponCount)
        n = forward ? 0 : kWeaponCount - 1;
    return n;
}

bool isThrownWeapon(std::string_view name)
{
    const auto named = std::find(std::begin(kWeaponNames), std::end(kWeaponNames), name);
    return named != std::end(kWeaponNames) && (named - std::begin(kWeaponNames)) / kLevelsPerCategory == kThrownCategory;
}
