#include "dice/DiceCommandHelp.h"

namespace sonorite {

const std::vector<DiceCommandHelpEntry>& CommonDiceCommandHelp() {
    static const std::vector<DiceCommandHelpEntry> entries = {
        {"2D6+1>=7", "ダイスを振って合計に数を足し引きし、目標値を書けば成否も出します。"},
        {"4D6KH3", "大きい出目3個だけを合計します（KL は小さい方、DH・DL は除く方）。"},
        {"5B6>=4", "ダイスを1個ずつ見て、条件に合った個数を数えます。"},
        {"3R6[6]>=4", "[ ] の条件に合った出目の数だけ振り足し、成功数を数えます。"},
        {"3U6[6]+2", "[ ] の値以上の出目を振り足して足し、最大と合計を出します。"},
        {"20TY6", "出目ごとに何回出たかを数えます（TZ は出なかった目も並べます）。"},
        {"D66",
         "6面ダイス2個で十の位と一の位を決めます（D66S は小さい方が先、D66D は大きい方が先）。"},
        {"C(10*3+5)", "計算だけをします。"},
        {"choice[A,B,C]", "並べた中から1つを選びます（choice2[…] で2つ、choice A B C や "
                          "choice[A-C] の形も使えます）。"},
        {"x3 2D6", "続くコマンドを指定の回数（1〜100回）繰り返します。"},
        {"S2D6",
         "先頭に S を付けると結果は自分の画面だけに出て、ほかの人には振ったことだけが届きます。"},
        {"1D100<=65 目星", "コマンドの後に空白を空けて書いた言葉は、結果に添えて送られます。"},
    };
    return entries;
}

namespace {

const std::vector<DiceCommandHelpEntry>& CthulhuHelp() {
    static const std::vector<DiceCommandHelpEntry> entries = {
        {"CC<=65", "1D100 が技能値以下なら成功。1 は決定的成功、100 "
                   "は致命的失敗、技能値の1/5以下はスペシャルです。"},
        {"CCB<=65", "CC と同じく判定し、1〜5 を決定的成功、96〜100 を致命的失敗とします。"},
        {"CC(95)<=65", "括弧の故障ナンバー以上の出目が出たら故障と知らせます。"},
        {"RES(12-10)",
         "能動側と受動側の能力値の差で抵抗表ロールをします（RESB は 1〜5・96〜100 の判定）。"},
        {"CBR(70,30)",
         "1回の出目を2つの技能値と比べる組み合わせロールです（CBRB は 1〜5・96〜100 の判定）。"},
    };
    return entries;
}

const std::vector<DiceCommandHelpEntry>& Cthulhu7thHelp() {
    static const std::vector<DiceCommandHelpEntry> entries = {
        {"CC<=50",
         "1D100 "
         "で判定し、レギュラー・ハード（1/2以下）・イクストリーム（1/5以下）成功を出します。1 "
         "はクリティカル、100（技能値50未満なら96以上）はファンブルです。"},
        {"CC(1)<=50", "括弧の数だけボーナスダイスを足します（負の数はペナルティダイス）。"},
        {"CC<=50H",
         "末尾の R・H・E・C "
         "で求める難易度（レギュラー・ハード・イクストリーム・クリティカル）を決めます。"},
        {"CBR(70,30)", "1回の出目を2つの技能値と比べる組み合わせロールです。"},
        {"FAR(30,62,98)", "フルオートの連射です。弾薬数・技能値・故障ナンバーの後に、ボーナス・ペナ"
                          "ルティダイス、終える難易度（r・h・e・c）、ボレーの弾数を続けられます。"},
    };
    return entries;
}

const std::vector<DiceCommandHelpEntry>& SwordWorld20Help() {
    static const std::vector<DiceCommandHelpEntry> entries = {
        {"K20+5", "威力20のレーティング表を振り、追加ダメージを足します。"},
        {"K20@9", "クリティカル値を決めます（K20[9] とも書けます。書かなければ10）。"},
        {"HK20", "結果を半分にします（端数切り上げ、クリティカルなし。K20H+2 "
                 "なら半分にしてから2を足します）。"},
        {"K20$+1", "最初の出目を修正します（$9 なら出目を9に差し替え）。"},
        {"K20r10", "クリティカルするたびに威力を上げます（首切り刀）。"},
        {"K20gf", "ダイス1個の目を2倍して使います（グレイテストフォーチュン）。"},
        {"K20sf4", "ダイス1個を振り、もう1個の目を決めた値にします（tf4 なら最初の1回だけ）。"},
        {"2D6@10+15>=30",
         "出目がクリティカル値以上なら振り足す超越判定です。41以上で超成功になります。"},
        {"2D6+5>=10", "2D6 の判定は出目12で自動的成功、2で自動的失敗です。"},
        {"GR3", "成長ロールを指定の回数振ります。"},
    };
    return entries;
}

const std::vector<DiceCommandHelpEntry>& SwordWorld25Help() {
    static const std::vector<DiceCommandHelpEntry> entries = [] {
        std::vector<DiceCommandHelpEntry> all = SwordWorld20Help();
        const std::vector<DiceCommandHelpEntry> more = {
            {"OHK20", "結果を1.5倍にします（K20OH とも。DBK20 なら2倍）。"},
            {"K20#1", "クリティカルレイ: 2 以外の出目に値を足します。"},
            {"K20ad2", "クリティカルするたびに値を足します。"},
            {"K20sz4", "出目が指定の値以下なら0とします。"},
            {"Dru[4,7,13]+10",
             "2D6 の出目が 2〜6・7〜9・10〜12 のどれかで値を選び、修正を足します。"},
            {"Bib[3]+5>=12", "2D6 に修正を足して判定します（出目12で自動的成功、2で自動的失敗）。"},
        };
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }();
    return entries;
}

const std::vector<DiceCommandHelpEntry>& DoubleCrossHelp() {
    static const std::vector<DiceCommandHelpEntry> entries = {
        {"10DX+3@8", "10面ダイスを振り、クリティカル値（書かなければ10）以上の出目の数だけ振り足し"
                     "て10ずつ加え、最後の最大の出目と修正を足します。全部1ならファンブルです。"},
        {"10DX+3@8>=15", "達成値を目標値と比べます。"},
        {"4D+12", "面数を書かないダイスは10面です。"},
    };
    return entries;
}

const std::vector<DiceCommandHelpEntry>& EmokloreHelp() {
    static const std::vector<DiceCommandHelpEntry> entries = {
        {"3DM<=5", "10面ダイスを振り、判定値以下で成功数1、出目1はさらに1、出目10は-"
                   "1として数えます。成功数2でダブル、3でトリプル、4以上でミラクル、10以上でカタス"
                   "トロフです。"},
        {"2DA3+1",
         "技能判定: 技能レベル2、能力値3、ボーナスダイス1（技能レベルを B か省けばベース技能）。"},
    };
    return entries;
}

} // namespace

const std::vector<DiceCommandHelpEntry>& SystemDiceCommandHelp(GameSystem system) {
    static const std::vector<DiceCommandHelpEntry> none;
    switch (system) {
    case GameSystem::DiceBot:
        return none;
    case GameSystem::Cthulhu:
        return CthulhuHelp();
    case GameSystem::Cthulhu7th:
        return Cthulhu7thHelp();
    case GameSystem::SwordWorld2_0:
        return SwordWorld20Help();
    case GameSystem::SwordWorld2_5:
        return SwordWorld25Help();
    case GameSystem::DoubleCross:
        return DoubleCrossHelp();
    case GameSystem::Emoklore:
        return EmokloreHelp();
    }
    return none;
}

} // namespace sonorite
