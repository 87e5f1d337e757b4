// Statements generated at random from the accepted grammar, for tests that need many texts of
// every shape: quoted names beside aggregates, unions inside derived tables, nested joins with
// aliases. A fixed seed gives the same statements every run.
#pragma once

#include <random>
#include <string>

namespace sql92test {

class StatementGenerator {
public:
    // The generator is the only state, so the same seed gives the same statements as long as the
    // calls are made in the same order.
    explicit StatementGenerator(unsigned seed) : Random(seed) {}

    // The text handed to Maybe is always built, drawing numbers from the generator, even in the
    // two cases out of three where Maybe discards it.
    std::string Statement() { return QueryExpression(0) + Maybe(3, " order by " + OrderItems()); }
    std::string SearchCondition() { return Condition(0); }

private:
    // Returns 0 to n - 1 inclusive with equal chances, so Pick(3) is 0, 1 or 2.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }
    std::string Maybe(int oneIn, const std::string& text) { return Pick(oneIn) == 0 ? text : ""; }

    std::string Name() {
        static const char* names[] = {"a", "b", "t1", "[my col]", "\"q\"\"x\"", "count", "Sum",
                                      "_id", "[date]", "x2"};
        // Pick(10) matches the ten entries, so adding a name means changing this count.
        return names[Pick(10)];
    }
    std::string Qualified() {
        // Half the names are single, a quarter have two parts and a quarter have three.
        switch (Pick(4)) {
            case 0: return Name() + "." + Name();
            case 1: return Name() + "." + Name() + "." + Name();
            default: return Name();
        }
    }
    std::string Alias() {
        switch (Pick(3)) {
            case 0: return " " + Name();
            case 1: return " as " + Name();
            // The string alias holds a doubled quote and a digit, testing alias literals that need
            // unescaping.
            default: return " 'al''s " + std::to_string(Pick(9)) + "'";
        }
    }

    std::string Value(int depth) {
        // Past depth 2 only the three leaves (name, number, string) can be chosen, which ends the
        // recursion. Below that there are nine forms, including sums, aggregates, calls, scalar
        // sub-queries and CASE.
        switch (depth > 2 ? Pick(3) : Pick(9)) {
            case 0: return Qualified();
            case 1: return std::to_string(Pick(100));
            case 2: return "'s" + std::to_string(Pick(9)) + "'";
            case 3: return Value(depth + 1) + " + " + Value(depth + 1);
            case 4: return "count(*)";
            case 5: return "max(distinct " + Value(depth + 1) + ")";
            case 6: return "f(" + Value(depth + 1) + ", " + Value(depth + 1) + ")";
            case 7: return "(" + QueryExpression(depth + 1) + ")";
            default:
                return "case when " + Condition(depth + 1) + " then " + Value(depth + 1) +
                       " else " + Value(depth + 1) + " end";
        }
    }

    std::string Condition(int depth) {
        // Past depth 2 only equality and IS NOT NULL remain, and the Values they use are then
        // leaves.
        switch (depth > 2 ? Pick(2) : Pick(7)) {
            case 0: return Value(depth + 1) + " = " + Value(depth + 1);
            case 1: return Value(depth + 1) + " is not null";
            case 2: return Condition(depth + 1) + " and " + Condition(depth + 1);
            case 3: return Condition(depth + 1) + " or not " + Condition(depth + 1);
            case 4: return Value(depth + 1) + " in (1, 2, " + Value(depth + 1) + ")";
            case 5: return "exists (" + QueryExpression(depth + 1) + ")";
            default: return "(" + Condition(depth + 1) + ")";
        }
    }

    std::string Item(int depth) {
        // Item has no depth cap of its own; its Value calls receive depth + 1. Two of the six
        // choices give a bare value.
        switch (Pick(6)) {
            case 0: return "*";
            case 1: return Qualified() + ".*";
            case 2: return Name() + " = " + Value(depth + 1);
            case 3: return Value(depth + 1) + Alias();
            default: return Value(depth + 1);
        }
    }

    std::string Source(int depth) {
        // Past depth 2 a source is always a plain name. Otherwise it is a table function, a
        // derived table with an alias and an optional column list, a bracketed FROM list, or a
        // join with ON.
        switch (depth > 2 ? 0 : Pick(5)) {
            case 0: return Qualified() + Maybe(2, Alias());
            case 1: return "g(" + Value(depth + 1) + ")" + Maybe(2, Alias());
            case 2:
                return "(" + QueryExpression(depth + 1) + ")" + Alias() + Maybe(2, " (c1, 'c 2')");
            case 3: return "(" + FromList(depth + 1) + ")";
            default:
                return Source(depth + 1) + " join " + Source(depth + 1) + " on " +
                       Condition(depth + 1);
        }
    }

    std::string FromList(int depth) {
        std::string text = Source(depth);
        // Zero to two further sources are added, each joined by a comma, CROSS, LEFT OUTER or
        // INNER join.
        for (int n = Pick(3); n > 0; --n) {
            switch (Pick(4)) {
                case 0: text += ", " + Source(depth + 1); break;
                case 1: text += " cross join " + Source(depth + 1); break;
                case 2:
                    text += " left outer join " + Source(depth + 1) + " on " + Condition(depth + 1);
                    break;
                default:
                    text += " inner join " + Source(depth + 1) + " on " + Condition(depth + 1);
                    break;
            }
        }
        return text;
    }

    std::string Block(int depth) {
        static const char* modes[] = {"", "distinct ", "all "};
        // A block always has FROM. WHERE appears half the time, GROUP BY one time in three, and
        // HAVING on half of those.
        std::string text = std::string("select ") + modes[Pick(3)] + Item(depth);
        for (int n = Pick(3); n > 0; --n) text += ", " + Item(depth);
        text += " from " + FromList(depth);
        text += Maybe(2, " where " + Condition(depth));
        if (Pick(3) == 0)
            text += " group by " + Value(depth + 1) + Maybe(2, " having " + Condition(depth + 1));
        return text;
    }

    std::string QueryExpression(int depth) {
        static const char* operators[] = {" union ", " union all ", " except ", " INTERSECT "};
        // Below depth 2, one time in five the first block is bracketed and zero to two more blocks
        // are joined by union operators; from depth 2 on, a query is a single block.
        std::string text = depth < 2 && Pick(5) == 0 ? "(" + Block(depth + 1) + ")" : Block(depth);
        for (int n = depth < 2 ? Pick(3) : 0; n > 0; --n)
            text += operators[Pick(4)] + Block(depth + 1);
        return text;
    }

    std::string OrderItems() {
        // Value(2) still allows every form at the top level, while their inner values, at depth 3,
        // are leaves.
        std::string text = Value(2) + Maybe(2, " desc");
        if (Pick(2) == 0) text += ", " + std::to_string(1 + Pick(3)) + " asc";
        return text;
    }

    std::mt19937 Random;
};

}  // namespace sql92test
