#include "delta/delta.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace delta;

namespace delta_test {

const Attributes bold{{QStringLiteral("bold"), true}};
const Attributes italic{{QStringLiteral("italic"), true}};
const Attributes unbold{{QStringLiteral("bold"), Null{}}};

TEST(Delta, PushMergesLikeRunsAndPutsInsertsBeforeDeletes) {
    Delta d;
    d.insert(QStringLiteral("a")).insert(QStringLiteral("b")).insert(QStringLiteral("c"), bold).retain(2).retain(3);
    d.remove(1).insert(QStringLiteral("x")).remove(2);
    ASSERT_EQ(d.ops().size(), 5) << d.toString().toStdString();
    EXPECT_EQ(d.ops()[0].text, QStringLiteral("ab"));
    EXPECT_EQ(d.ops()[2].count, 5);
    EXPECT_EQ(d.ops()[3].text, QStringLiteral("x"));
    EXPECT_EQ(d.ops()[4].count, 3);
    EXPECT_EQ(d.length(), 3 + 5 + 1 + 3);
    EXPECT_EQ(d.changeLength(), 3 + 1 - 3);
    // An embed never merges with text.
    Delta e;
    e.insert(QStringLiteral("a"))
            .insert(Embed{QStringLiteral("description-divider"), QStringLiteral("---")})
            .insert(QStringLiteral("b"));
    EXPECT_EQ(e.ops().size(), 3);
    EXPECT_EQ(e.plainText(), QStringLiteral("a\uFFFCb"));
}

TEST(Delta, ComposeTable) {
    struct Case {
        const char *name;
        Delta a, b, expected;
    };
    const QString hello = QStringLiteral("hello\n");
    std::vector<Case> cases = {
            {"insert into document", Delta().insert(hello), Delta().retain(5).insert(QStringLiteral("!")),
             Delta().insert(QStringLiteral("hello!\n"))},
            {"format a run", Delta().insert(hello), Delta().retain(1).retain(2, bold),
             Delta().insert(QStringLiteral("h")).insert(QStringLiteral("el"), bold).insert(QStringLiteral("lo\n"))},
            {"remove format", Delta().insert(QStringLiteral("ab"), bold), Delta().retain(1, unbold),
             Delta().insert(QStringLiteral("a")).insert(QStringLiteral("b"), bold)},
            {"delete inside", Delta().insert(hello), Delta().retain(1).remove(3),
             Delta().insert(QStringLiteral("ho\n"))},
            {"keeps compose with null kept", Delta().retain(2, bold), Delta().retain(2, unbold),
             Delta().retain(2, unbold)},
            {"insert then delete it", Delta().insert(QStringLiteral("x")), Delta().remove(1), Delta()},
            {"retain then delete", Delta().retain(3), Delta().retain(1).remove(1), Delta().retain(1).remove(1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.a.compose(c.b), c.expected) << c.name << ": " << c.a.compose(c.b).toString().toStdString();
}

TEST(Delta, SliceDiffAndInvertOnAWorkedDocument) {
    Delta doc;
    doc.insert(QStringLiteral("x "))
            .insert(QStringLiteral("b"), bold)
            .insert(QStringLiteral("\n"), {{QStringLiteral("header"), qint64(1)}});
    EXPECT_EQ(doc.slice(1, 3), Delta().insert(QStringLiteral(" ")).insert(QStringLiteral("b"), bold));
    Delta other;
    other.insert(QStringLiteral("x "), italic).insert(QStringLiteral("c"), bold).insert(QStringLiteral("\n"));
    const Delta change = doc.diff(other);
    EXPECT_EQ(doc.compose(change), other);
    EXPECT_EQ(doc.compose(change).compose(change.invert(doc)), doc);
    EXPECT_TRUE(doc.diff(doc).isEmpty());
    // The worked example of a recognition: "**b**" inside a line becomes bold "b".
    const Delta before = Delta().insert(QStringLiteral("**b**"));
    const Delta after = Delta().insert(QStringLiteral("b"), bold);
    EXPECT_EQ(before.diff(after), Delta().remove(2).retain(1, bold).remove(2));
}

TEST(Delta, TransformPositionTable) {
    const Delta change = Delta().retain(2).insert(QStringLiteral("ab")).remove(3);
    struct Case {
        qint64 in;
        bool forced;
        qint64 out;
    };
    for (const Case c : {Case{0, false, 0}, Case{1, false, 1}, Case{2, false, 2}, Case{2, true, 4}, Case{3, false, 4},
                         Case{5, false, 4}, Case{6, false, 5}, Case{6, true, 5}})
        EXPECT_EQ(change.transformPosition(c.in, c.forced), c.out) << c.in << (c.forced ? " forced" : "");
}

TEST(Delta, DiffTextIsMinimal) {
    const auto pieces = diffText(QStringLiteral("abcabba"), QStringLiteral("cbabac"));
    qint64 edits = 0, a = 0, b = 0;
    for (const auto &p : pieces) {
        if (p.kind != 0) edits += p.length;
        if (p.kind <= 0) a += p.length;
        if (p.kind >= 0) b += p.length;
    }
    EXPECT_EQ(edits, 5); // the classic example: D = 5
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 6);
}

// Random documents and random changes against them.
Delta randomDocument(QRandomGenerator &rng) {
    static const QList<Attributes> styles = {{}, bold, italic, {{QStringLiteral("link"), QStringLiteral("u")}}};
    Delta d;
    const int runs = rng.bounded(1, 8);
    for (int i = 0; i < runs; ++i) {
        if (rng.bounded(6) == 0) {
            d.insert(Embed{QStringLiteral("description-divider"), QStringLiteral("---")});
            continue;
        }
        QString t;
        for (int j = rng.bounded(1, 6); j > 0; --j) t += QChar(u"ab\n c"[rng.bounded(5)]);
        d.insert(t, styles[rng.bounded(styles.size())]);
    }
    return d.insert(QStringLiteral("\n"));
}

Delta randomChange(QRandomGenerator &rng, qint64 length) {
    Delta c;
    qint64 at = 0;
    while (at < length) {
        const qint64 n = rng.bounded(1, int(length - at) + 1);
        switch (rng.bounded(4)) {
        case 0: c.retain(n); break;
        case 1: c.retain(n, rng.bounded(2) ? bold : unbold); break;
        case 2: c.remove(n); break;
        default: c.insert(QStringLiteral("zz"), italic); continue;
        }
        at += n;
    }
    return c.chop();
}

TEST(Delta, PropertiesHoldForRandomDocumentsAndChanges) {
    QRandomGenerator rng(4242);
    for (int round = 0; round < 2000; ++round) {
        const Delta doc = randomDocument(rng);
        const Delta change = randomChange(rng, doc.length());
        const Delta after = doc.compose(change);
        // Compose with the inverse is the identity.
        ASSERT_EQ(after.compose(change.invert(doc)), doc)
                << doc.toString().toStdString() << " / " << change.toString().toStdString();
        // The difference leads from one document to the other.
        const Delta other = randomDocument(rng);
        ASSERT_EQ(doc.compose(doc.diff(other)), other)
                << doc.toString().toStdString() << " -> " << other.toString().toStdString();
        // Composition is associative.
        const Delta change2 = randomChange(rng, after.length());
        ASSERT_EQ(doc.compose(change).compose(change2), doc.compose(change.compose(change2)));
        // Positions stay inside the text.
        for (qint64 p = 0; p < doc.length(); ++p) {
            const qint64 q = change.transformPosition(p, rng.bounded(2) == 0);
            ASSERT_GE(q, 0);
            ASSERT_LE(q, after.length());
        }
        ASSERT_EQ(after.length(), doc.length() + change.changeLength());
    }
}

// A document of runs as they come, neighbours of one style not merged (as a document read from
// markup may hold them).
Delta unmergedDocument(QRandomGenerator &rng) {
    static const QList<Attributes> styles = {{}, bold, italic};
    QList<Op> ops;
    for (int i = rng.bounded(1, 10); i > 0; --i) {
        Op op;
        op.kind = Op::Kind::insert;
        if (rng.bounded(5) == 0) op.embed = Embed{QStringLiteral("description-divider"), QStringLiteral("---")};
        else for (int j = rng.bounded(1, 4); j > 0; --j) op.text += QChar(u"ab\n"[rng.bounded(3)]);
        op.attributes = styles[rng.bounded(styles.size())];
        ops.push_back(op);
    }
    Op nl;
    nl.kind = Op::Kind::insert;
    nl.text = QStringLiteral("\n");
    ops.push_back(nl);
    return Delta(ops);
}

// An edit at one place: a keep, then a few inserts, deletes and formats.
Delta localChange(QRandomGenerator &rng, qint64 length) {
    Delta c;
    qint64 at = rng.bounded(int(length) + 1);
    c.retain(at);
    for (int k = rng.bounded(1, 4); k > 0 && at <= length; --k) {
        const qint64 n = std::min<qint64>(rng.bounded(1, 4), length - at);
        switch (rng.bounded(3)) {
        case 0: c.insert(rng.bounded(2) ? QStringLiteral("a") : QStringLiteral("\n"), rng.bounded(2) ? bold : Attributes{}); break;
        case 1: c.remove(n), at += n; break;
        default: c.retain(n, rng.bounded(2) ? bold : unbold), at += n; break;
        }
    }
    return c.chop();
}

// Written in place, a document ends as compose would make it, run for run; a copy of it made
// before is left as it was.
TEST(Delta, ComposeInPlaceIsComposeRunForRun) {
    QRandomGenerator rng(777);
    for (int round = 0; round < 4000; ++round) {
        const Delta doc = round % 2 ? randomDocument(rng) : unmergedDocument(rng);
        const Delta change = round % 3 ? localChange(rng, doc.length()) : randomChange(rng, doc.length());
        if (change.isEmpty()) continue; // changes nothing (where compose would merge the first runs)
        Delta inPlace = doc;
        inPlace.composeInPlace(change);
        ASSERT_EQ(inPlace, doc.compose(change)) << doc.toString().toStdString() << " + "
                                                << change.toString().toStdString() << " gave "
                                                << inPlace.toString().toStdString();
        // An unshared list keeps its storage: an edit that keeps the number of runs moves none.
        Delta own(QList<Op>(doc.ops().begin(), doc.ops().end()));
        const Op *storage = own.ops().constData();
        own.composeInPlace(change);
        ASSERT_EQ(own, inPlace);
        if (own.ops().size() == doc.ops().size()) {
            ASSERT_EQ(own.ops().constData(), storage);
        }
        // With the run starts: the same runs, and the starts kept up to date, so that slices read
        // through them are the slices the walk finds.
        Delta indexed = doc;
        std::vector<qint64> starts = doc.runStarts();
        indexed.composeInPlace(change, &starts);
        ASSERT_EQ(indexed, inPlace);
        ASSERT_EQ(starts, indexed.runStarts()) << change.toString().toStdString();
        const qint64 n = indexed.length();
        const qint64 from = n > 0 ? rng.bounded(int(n)) : 0, to = from + rng.bounded(1, 6);
        ASSERT_EQ(indexed.slice(from, to, starts), indexed.slice(from, to));
        ASSERT_EQ(indexed.slice(0, n, starts), indexed.slice(0, n));
        const std::vector<qint64> docStarts = doc.runStarts();
        ASSERT_EQ(change.invert(doc, &docStarts), change.invert(doc));
    }
}

} // namespace delta_test
