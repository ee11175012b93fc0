/*
 * Gives the voice capture's texts in the interface language: every function hands its four
 * translations to one chooser, which asks the kit for the language on each call. Nothing is cached
 * here, so a text fetched after the language changes follows it, while a string the caller already
 * holds stays as it was.
 */
#include "screens/voice/voice_texts.h"

#include "screens/widgets/kit/kit_style.h"

namespace vel::voice_ui::texts {

namespace {
// English, Spanish, Portuguese, Russian.
QString pick(const char *en, const char *es, const char *pt, const char *ru) {
    const QString lang = kit::language();
    // The codes are compared whole and with case, so only the bare ru, es and pt match; a value
    // such as pt_BR, or an empty one, falls through to English.
    if (lang == QStringLiteral("ru")) return QString::fromUtf8(ru);
    if (lang == QStringLiteral("es")) return QString::fromUtf8(es);
    if (lang == QStringLiteral("pt")) return QString::fromUtf8(pt);
    return QString::fromUtf8(en);
}
} // namespace

QString speak() { return pick("Speak", "Hable", "Fale", "Говорите"); }
QString releaseToSave() {
    return pick("Release to save task", "Suelte para guardar la tarea", "Solte para salvar a tarefa",
                "Отпустите, чтобы сохранить задачу");
}
QString cancel() { return pick("Cancel", "Cancelar", "Cancelar", "Отмена"); }
QString finish() { return pick("Finish", "Terminar", "Concluir", "Готово"); }
QString assign() { return pick("Assign", "Asignar", "Atribuir", "Назначить"); }
QString performer() { return pick("Performer", "Ejecutor", "Executor", "Исполнитель"); }
QString accessTitle() {
    return pick("Velora needs speech recognition access", "Velora necesita acceso al reconocimiento de voz",
                "O Velora precisa de acesso ao reconhecimento de fala", "Velora нужен доступ к распознаванию речи");
}
QString accessText() {
    return pick("Allow speech recognition in Settings to create tasks using your voice.",
                "Permita el reconocimiento de voz en Ajustes para crear tareas con su voz.",
                "Permita o reconhecimento de fala nas Configurações para criar tarefas com a sua voz.",
                "Разрешите распознавание речи в Настройках, чтобы создавать задачи голосом.");
}

} // namespace vel::voice_ui::texts
