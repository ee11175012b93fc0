// The ten areas of life of the goals step, in four languages.

#include "domain/cubit/training/education_boards_cubits.h"

#include "core/l10n/app_localizations.h"

namespace vel {

namespace {

// Texts for one area of life, each given in the order English, Spanish, Portuguese, Russian. The
// column name is the title with an emoji in front, so a change to one usually calls for the same
// change to the other, in each language.
struct GoalConfigText {
    // The templates are one string per language with the ideas separated by a vertical bar, so an
    // idea cannot contain that character itself. Adjacent literals are joined by the compiler:
    // "learn to swim " followed by "properly" is a single idea, and the space before the closing
    // quote is what keeps the words apart. Where a line break falls between two ideas, the bar
    // must still be written, or the two would melt into one.
    TrainingText columnName, title, question, templates;
};

// The column names are fixed texts: an existing goals board is searched for exactly these.
const GoalConfigText kGoalConfigs[] = {
        {{"🏃 Sports", "🏃 Deporte", "🏃 Esporte", "🏃 Спорт"},
         {"Sports", "Deporte", "Esporte", "Спорт"},
         {"What physical result do you want to achieve in the next 3-12 months?",
          "¿Qué resultado físico quieres lograr en los próximos 3-12 meses?",
          "Que resultado físico você quer alcançar nos próximos 3-12 meses?",
          "Какого физического результата вы хотите достичь в ближайшие 3-12 месяцев?"},
         {"run a half marathon|go to the gym 3 times a week|do 15 pull-ups|lose 5 kg|do 30 push-ups|learn to swim "
          "properly",
          "correr media maratón|ir al gimnasio 3 veces por semana|hacer 15 dominadas|bajar 5 kg|hacer 30 "
          "flexiones|aprender a nadar bien",
          "correr uma meia maratona|ir à academia 3 vezes por semana|fazer 15 barras|perder 5 kg|fazer 30 "
          "flexões|aprender a nadar direito",
          "пробежать полумарафон|ходить в зал 3 раза в неделю|подтянуться 15 раз|похудеть на 5 кг|отжаться 30 "
          "раз|научиться правильно плавать"}},
        {{"❤️ Health", "❤️ Salud", "❤️ Saúde", "❤️ Здоровье"},
         {"Health", "Salud", "Saúde", "Здоровье"},
         {"What do you most want to improve in your well-being right now?",
          "¿Qué es lo que más quieres mejorar de tu bienestar ahora mismo?",
          "O que você mais quer melhorar no seu bem-estar agora?",
          "Что вы больше всего хотите улучшить в самочувствии прямо сейчас?"},
         {"more energy|improve sleep|remove back pain|get a checkup|reduce stress and anxiety|strengthen "
          "immunity|lose weight",
          "más energía|dormir mejor|quitar el dolor de espalda|hacerse un chequeo|reducir el estrés y la "
          "ansiedad|reforzar las defensas|bajar de peso",
          "mais energia|dormir melhor|acabar com a dor nas costas|fazer um check-up|reduzir o estresse e a "
          "ansiedade|fortalecer a imunidade|perder peso",
          "больше энергии|наладить сон|убрать боль в спине|пройти обследование|снизить стресс и "
          "тревожность|укрепить иммунитет|похудеть"}},
        {{"💼 Business / Work", "💼 Negocio / Trabajo", "💼 Negócio / Trabalho", "💼 Бизнес / Работа"},
         {"Business / Work", "Negocio / Trabajo", "Negócio / Trabalho", "Бизнес / Работа"},
         {"What result in work or business would make you happiest?",
          "¿Qué resultado en el trabajo o el negocio te haría más feliz?",
          "Que resultado no trabalho ou nos negócios deixaria você mais feliz?",
          "Какой результат в работе или бизнесе порадовал бы вас больше всего?"},
         {"increase sales|launch a product|hire employees|get things organized|find more clients|enter a new "
          "market|get promoted",
          "aumentar las ventas|lanzar un producto|contratar empleados|poner orden|conseguir más clientes|entrar en "
          "un nuevo mercado|conseguir un ascenso",
          "aumentar as vendas|lançar um produto|contratar funcionários|colocar as coisas em ordem|conseguir mais "
          "clientes|entrar em um novo mercado|ser promovido",
          "увеличить продажи|запустить продукт|нанять сотрудников|навести порядок|найти больше клиентов|выйти на "
          "новый рынок|получить повышение"}},
        {{"👨‍👩‍👧‍👦 Family", "👨‍👩‍👧‍👦 Familia", "👨‍👩‍👧‍👦 Família",
          "👨‍👩‍👧‍👦 Семья"},
         {"Family", "Familia", "Família", "Семья"},
         {"What do you want to do for your family or loved ones soon?",
          "¿Qué quieres hacer pronto por tu familia o tus seres queridos?",
          "O que você quer fazer em breve pela sua família ou pelas pessoas queridas?",
          "Что вы хотите в ближайшее время сделать для семьи или близких?"},
         {"spend more time together|organize a trip|help children|call parents more often|create new family "
          "traditions",
          "pasar más tiempo juntos|organizar un viaje|ayudar a los hijos|llamar más a los padres|crear nuevas "
          "tradiciones familiares",
          "passar mais tempo juntos|organizar uma viagem|ajudar os filhos|ligar mais para os pais|criar novas "
          "tradições familiares",
          "проводить больше времени вместе|организовать поездку|помочь детям|чаще звонить родителям|создать новые "
          "семейные традиции"}},
        {{"💰 Finance", "💰 Finanzas", "💰 Finanças", "💰 Финансы"},
         {"Finance", "Finanzas", "Finanças", "Финансы"},
         {"What financial result would you like to achieve?", "¿Qué resultado financiero te gustaría lograr?",
          "Que resultado financeiro você gostaria de alcançar?", "Какого финансового результата вы хотите достичь?"},
         {"save an amount|increase income|pay off a loan|create passive income",
          "ahorrar una cantidad|aumentar los ingresos|pagar un préstamo|crear ingresos pasivos",
          "juntar um valor|aumentar a renda|quitar um empréstimo|criar renda passiva",
          "накопить сумму|увеличить доход|закрыть кредит|создать пассивный доход"}},
        {{"✈️ Travel", "✈️ Viajes", "✈️ Viagens", "✈️ Путешествия"},
         {"Travel", "Viajes", "Viagens", "Путешествия"},
         {"Where have you wanted to go for a long time, or what do you want to see?",
          "¿Adónde quieres ir desde hace tiempo o qué quieres ver?",
          "Para onde você quer ir há muito tempo ou o que quer ver?", "Куда вы давно хотите поехать или что увидеть?"},
         {"vacation by the sea|go to the mountains|another country|family trip|go on a road trip|camping trip",
          "vacaciones en el mar|ir a la montaña|otro país|viaje en familia|viaje por carretera|acampada",
          "férias na praia|ir para as montanhas|outro país|viagem em família|viagem de carro|acampamento",
          "отпуск на море|поехать в горы|другая страна|семейная поездка|автопутешествие|поход с палатками"}},
        {{"📚 Growth", "📚 Desarrollo", "📚 Desenvolvimento", "📚 Развитие"},
         {"Growth", "Desarrollo", "Desenvolvimento", "Развитие"},
         {"What have you wanted to learn or master for a long time?",
          "¿Qué quieres aprender o dominar desde hace tiempo?", "O que você quer aprender ou dominar há muito tempo?",
          "Чему вы давно хотите научиться или что освоить?"},
         {"foreign language|AI|programming|develop leadership skills|public speaking|improve time management",
          "idioma extranjero|IA|programación|desarrollar el liderazgo|hablar en público|mejorar la gestión del "
          "tiempo",
          "idioma estrangeiro|IA|programação|desenvolver liderança|falar em público|melhorar a gestão do tempo",
          "иностранный язык|ИИ|программирование|развить лидерские качества|публичные выступления|улучшить "
          "тайм-менеджмент"}},
        {{"🏠 Home / Routine", "🏠 Casa / Rutina", "🏠 Casa / Rotina", "🏠 Дом / Быт"},
         {"Home / Routine", "Casa / Rutina", "Casa / Rotina", "Дом / Быт"},
         {"What would you like to improve at home or in everyday life?",
          "¿Qué te gustaría mejorar en casa o en el día a día?",
          "O que você gostaria de melhorar em casa ou no dia a dia?", "Что бы вы хотели улучшить дома или в быту?"},
         {"renovation|new furniture|order|decluttering|moving|cook at home more often|reduce routine time|set up a "
          "place for sport/hobby",
          "reforma|muebles nuevos|orden|deshacerse de lo que sobra|mudanza|cocinar más en casa|dedicar menos tiempo "
          "a la rutina|preparar un espacio para deporte/aficiones",
          "reforma|móveis novos|organização|desapego|mudança|cozinhar mais em casa|gastar menos tempo com a "
          "rotina|montar um espaço para esporte/hobby",
          "ремонт|новая мебель|порядок|расхламление|переезд|чаще готовить дома|тратить меньше времени на "
          "быт|обустроить место для спорта/хобби"}},
        {{"😊 Bright moments", "😊 Momentos brillantes", "😊 Momentos marcantes", "😊 Яркость жизни"},
         {"Bright moments", "Momentos brillantes", "Momentos marcantes", "Яркость жизни"},
         {"What have you wanted to do just for emotions and joy?",
          "¿Qué quieres hacer solo por la emoción y la alegría?",
          "O que você quer fazer só pela emoção e pela alegria?",
          "Что вы давно хотите сделать просто ради эмоций и радости?"},
         {"skydive|concert|learn to juggle|buy a motorcycle|hike|try surfing|take dance lessons|fly in a hot-air "
          "balloon",
          "saltar en paracaídas|concierto|aprender malabares|comprar una moto|hacer senderismo|probar el surf|tomar "
          "clases de baile|volar en globo",
          "saltar de paraquedas|show|aprender malabarismo|comprar uma moto|fazer trilha|experimentar surfe|fazer "
          "aulas de dança|voar de balão",
          "прыгнуть с парашютом|концерт|научиться жонглировать|купить мотоцикл|поход|попробовать серфинг|пойти на "
          "танцы|полетать на воздушном шаре"}},
        {{"🎯 Main thing", "🎯 Lo principal", "🎯 Principal", "🎯 Главное"},
         {"Main thing", "Lo principal", "Principal", "Главное"},
         {"If your life becomes noticeably better in a year, what will change the most?",
          "Si tu vida mejora notablemente en un año, ¿qué cambiará más?",
          "Se sua vida ficar visivelmente melhor em um ano, o que vai mudar mais?",
          "Если через год ваша жизнь станет заметно лучше, что изменится сильнее всего?"},
         {"relationships with loved ones will improve|income and financial freedom will grow|there will be a sense "
          "of stability and confidence in the future|debts will be paid off",
          "mejorarán las relaciones con los seres queridos|crecerán los ingresos y la libertad financiera|habrá "
          "estabilidad y confianza en el futuro|se pagarán las deudas",
          "as relações com as pessoas queridas vão melhorar|a renda e a liberdade financeira vão crescer|haverá "
          "estabilidade e confiança no futuro|as dívidas serão pagas",
          "улучшатся отношения с близкими|вырастут доход и финансовая свобода|появится ощущение стабильности и "
          "уверенности в будущем|будут закрыты долги"}},
};

} // namespace

// Turns the table into column configurations in the language in force at the time of the call.
// Nothing is cached here, so a caller that keeps the list over a change of language keeps the old
// texts and has to call again for the new ones. The order of the list is the order of the table.
QList<EducationGoalColumnConfig> localizedEducationGoalColumnConfigs() {
    QList<EducationGoalColumnConfig> out;
    // Numbers the columns by their place in the table, from 0 for Sports to 9 for Main thing.
    // Moving or inserting a row renumbers the rows after it, so a number is only meaningful
    // together with the table it came from; appending at the end leaves the existing numbers
    // alone.
    int i = 0;
    for (const GoalConfigText &c : kGoalConfigs) {
        // The braces fill the fields by position: number, column name, title, question, list of
        // templates. The three texts in the middle come from the same kind of call, so swapping
        // two of them would still compile and merely show the wrong text. The templates are split
        // at the bars, which gives four entries for Finance in English, from "save an amount" to
        // "create passive income". Empty parts are kept by split(), so a bar at the end of a
        // string would add an empty template.
        out.push_back({i++, c.columnName.pick(), c.title.pick(), c.question.pick(),
                       c.templates.pick().split(QLatin1Char('|'))});
    }
    return out;
}

// Builds the board name from the year and the current language. The same year gives "Goals for
// 2025" in English and "Objetivos para 2025" in Spanish, so a name built before a change of
// language does not equal one built after it. Code that compares names has to allow for that.
QString educationGoalsBoardName(int year) {
    // QString::number() does not use the locale's digit grouping, so 2025 stays "2025" and never
    // becomes "2,025".
    const QString y = QString::number(year);
    // Read once, so the comparisons below all see the same value.
    const QString lang = currentLanguage();
    // The comparison is exact and case-sensitive: a code with a region, such as "es_MX", would not
    // match and would end at the English name. The prefix ends in a space because the year is
    // appended directly, and the same goes for the other languages.
    if (lang == QLatin1String("es")) return QStringLiteral("Objetivos para ") + y;
    if (lang == QLatin1String("pt")) return QStringLiteral("Metas para ") + y;
    // Russian is the one case with text on both sides of the year: 2025 gives "Цели на 2025 год".
    // The suffix therefore starts with its own space, and a search by prefix alone would leave
    // part of the name unchecked.
    if (lang == QLatin1String("ru")) return QStringLiteral("Цели на ") + y + QStringLiteral(" год");
    // English doubles as the fallback for an empty or unlisted language code, so the function
    // returns a usable name for any setting. A further language needs its own branch above this
    // line in addition to its texts in the table; without the branch its columns would be
    // translated while the board name stayed English.
    return QStringLiteral("Goals for ") + y;
}

} // namespace vel
