#!/usr/bin/env python3
"""The interface texts of the start-up and home scenes in the languages of
assets/languages.json. Writes each row's table, assets/resources/Letter_XX.txt (flat JSON
objects, texts in reading order). A language these texts do not cover keeps a table file of
its own, written by hand."""
import json
import os
import sys

import languages

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")

TEXTS = {
    "info_title": {
        "EN": "Welcome to Zivrel!", "HB": "ברוכים הבאים לזיברל!", "FR": "Bienvenue dans Zivrel !",
        "SP": "¡Bienvenidos a Zivrel!", "AR": "مرحبًا بكم في زيفرل!", "RU": "Добро пожаловать в Zivrel!"},
    "info_body": {
        "EN": "Put your number cards on the table and show them to the camera. Things appear, and a voice counts with you!",
        "HB": "שימו את כרטיסי המספרים על השולחן והראו אותם למצלמה. חפצים יופיעו, וקול יספור איתכם!",
        "FR": "Pose tes cartes de nombres sur la table et montre-les à la caméra. Des objets apparaissent et une voix compte avec toi !",
        "SP": "Pon tus tarjetas de números en la mesa y enséñaselas a la cámara. ¡Aparecen cosas y una voz cuenta contigo!",
        "AR": "ضعوا بطاقات الأرقام على الطاولة وأروها للكاميرا. ستظهر أشياء، وسيعدّ صوتٌ معكم!",
        "RU": "Положи карточки с числами на стол и покажи их камере. Появятся предметы, и голос будет считать вместе с тобой!"},
    "btn_continue": {"EN": "Continue", "HB": "המשך", "FR": "Continuer", "SP": "Continuar",
                     "AR": "متابعة", "RU": "Дальше"},
    "choose_language": {"EN": "Choose a language", "HB": "בחרו שפה", "FR": "Choisis une langue",
                        "SP": "Elige un idioma", "AR": "اختاروا لغة", "RU": "Выбери язык"},
    "btn_start": {"EN": "Start", "HB": "התחלה", "FR": "Commencer", "SP": "Empezar",
                  "AR": "ابدؤوا", "RU": "Начать"},
    "loading": {"EN": "Loading…", "HB": "טוען…", "FR": "Chargement…", "SP": "Cargando…",
                "AR": "جارٍ التحميل…", "RU": "Загрузка…"},
    "downloading": {"EN": "Getting the voices ready…", "HB": "מכינים את הקולות…",
                    "FR": "Préparation des voix…", "SP": "Preparando las voces…",
                    "AR": "نُجهّز الأصوات…", "RU": "Готовим голоса…"},
    "error_title": {"EN": "No connection", "HB": "אין חיבור", "FR": "Pas de connexion",
                    "SP": "Sin conexión", "AR": "لا يوجد اتصال", "RU": "Нет соединения"},
    "error_generic_title": {"EN": "Something went wrong", "HB": "משהו השתבש",
                            "FR": "Un problème est survenu", "SP": "Algo salió mal",
                            "AR": "حدث خطأ ما", "RU": "Что-то пошло не так"},
    "btn_restart": {"EN": "Try again", "HB": "נסו שוב", "FR": "Réessayer", "SP": "Reintentar",
                    "AR": "حاولوا مرة أخرى", "RU": "Ещё раз"},
    "home_title": {"EN": "Hello!", "HB": "שלום!", "FR": "Bonjour !", "SP": "¡Hola!",
                   "AR": "مرحبًا!", "RU": "Привет!"},
    "home_body": {"EN": "Let's play with numbers!", "HB": "בואו נשחק עם מספרים!",
                  "FR": "Jouons avec les nombres !", "SP": "¡Vamos a jugar con los números!",
                  "AR": "هيا نلعب بالأرقام!", "RU": "Давай поиграем с числами!"},
    "menu_numbers": {"EN": "Numbers", "HB": "מספרים", "FR": "Nombres", "SP": "Números", "AR": "الأرقام", "RU": "Числа"},
    "menu_sums": {"EN": "Sums", "HB": "חשבון", "FR": "Calculs", "SP": "Sumas", "AR": "الحساب", "RU": "Задачки"},
    "menu_puzzle": {"EN": "Puzzles", "HB": "פאזלים", "FR": "Puzzles", "SP": "Puzles", "AR": "الألغاز", "RU": "Пазлы"},
    "menu_settings": {"EN": "Settings", "HB": "הגדרות", "FR": "Réglages", "SP": "Ajustes", "AR": "الإعدادات", "RU": "Настройки"},
    "menu_cards": {"EN": "Print the cards", "HB": "הדפסת הכרטיסים", "FR": "Imprimer les cartes", "SP": "Imprimir las tarjetas", "AR": "طباعة البطاقات", "RU": "Распечатать карточки"},
    "menu_exit": {"EN": "Exit", "HB": "יציאה", "FR": "Quitter", "SP": "Salir", "AR": "خروج", "RU": "Выход"},
    "numbers_title": {"EN": "Counting and the number quiz", "HB": "ספירה וחידון מספרים", "FR": "Compter et jouer au quiz", "SP": "Contar y jugar a las preguntas", "AR": "العدّ ومسابقة الأرقام", "RU": "Считаем и играем в викторину"},
    "numbers_body": {"EN": "Show a number card: watch the things appear and count them with the voice. Then press the question button and answer with a card!",
                     "HB": "הראו כרטיס מספר: החפצים יופיעו ונספור אותם יחד. אחר כך לחצו על כפתור השאלה וענו עם כרטיס!",
                     "FR": "Montre une carte : regarde les objets apparaître et compte-les avec la voix. Puis appuie sur le bouton Question et réponds avec une carte !",
                     "SP": "Enseña una tarjeta: mira cómo aparecen las cosas y cuéntalas con la voz. ¡Luego pulsa el botón Pregunta y responde con una tarjeta!",
                     "AR": "أروا بطاقة رقم: ستظهر الأشياء ونعدّها مع الصوت. ثم اضغطوا زر السؤال وأجيبوا ببطاقة!",
                     "RU": "Покажи карточку: появятся предметы, считай их вместе с голосом. Потом нажми кнопку «Вопрос» и ответь карточкой!"},
    "sums_title": {"EN": "Adding and taking away", "HB": "מוסיפים ומורידים", "FR": "Ajouter et enlever", "SP": "Sumar y quitar", "AR": "الجمع والطرح", "RU": "Прибавляем и отнимаем"},
    "sums_body": {"EN": "Things come and go in front of the camera. Count how many there are at the end, and show the card with the answer!",
                  "HB": "חפצים באים והולכים מול המצלמה. ספרו כמה נשארו בסוף, והראו את הכרטיס עם התשובה!",
                  "FR": "Des objets arrivent et partent devant la caméra. Compte combien il en reste et montre la carte avec la réponse !",
                  "SP": "Las cosas vienen y se van delante de la cámara. ¡Cuenta cuántas quedan y enseña la tarjeta con la respuesta!",
                  "AR": "تأتي الأشياء وتذهب أمام الكاميرا. عدّوا كم بقي في النهاية، وأروا بطاقة الجواب!",
                  "RU": "Перед камерой предметы приходят и уходят. Посчитай, сколько осталось в конце, и покажи карточку с ответом!"},
    "puzzle_title": {"EN": "Number puzzles", "HB": "פאזלים של מספרים", "FR": "Puzzles de nombres", "SP": "Puzles de números", "AR": "ألغاز الأرقام", "RU": "Пазлы с числами"},
    "puzzle_body": {"EN": "Show the puzzle card and drag each piece to its place. Ten puzzles are waiting for you!",
                    "HB": "הראו את כרטיס הפאזל וגררו כל חלק למקומו. עשרה פאזלים מחכים לכם!",
                    "FR": "Montre la carte du puzzle et glisse chaque pièce à sa place. Dix puzzles t'attendent !",
                    "SP": "Enseña la tarjeta del puzle y arrastra cada pieza a su sitio. ¡Te esperan diez puzles!",
                    "AR": "أروا بطاقة اللغز واسحبوا كل قطعة إلى مكانها. عشرة ألغاز بانتظاركم!",
                    "RU": "Покажи карточку-пазл и перетащи каждую деталь на место. Тебя ждут десять пазлов!"},
    "btn_play": {"EN": "Play", "HB": "משחקים", "FR": "Jouer", "SP": "Jugar", "AR": "العبوا", "RU": "Играть"},
    "btn_ok": {"EN": "OK", "HB": "אישור", "FR": "D'accord", "SP": "Vale", "AR": "حسنًا", "RU": "Хорошо"},
    "btn_back": {"EN": "Back", "HB": "חזרה", "FR": "Retour", "SP": "Volver", "AR": "رجوع", "RU": "Назад"},
    "settings_title": {"EN": "Settings", "HB": "הגדרות", "FR": "Réglages", "SP": "Ajustes", "AR": "الإعدادات", "RU": "Настройки"},
    "volume": {"EN": "Volume", "HB": "עוצמה", "FR": "Volume", "SP": "Volumen", "AR": "الصوت", "RU": "Громкость"},
    "language": {"EN": "Language", "HB": "שפה", "FR": "Langue", "SP": "Idioma", "AR": "اللغة", "RU": "Язык"},
    "subtitles": {"EN": "Subtitles", "HB": "כתוביות", "FR": "Sous-titres", "SP": "Subtítulos", "AR": "الترجمة", "RU": "Субтитры"},
    "subtitles_none": {"EN": "No subtitles in this language", "HB": "אין כתוביות בשפה הזאת",
                       "FR": "Pas de sous-titres dans cette langue", "SP": "No hay subtítulos en este idioma",
                       "AR": "لا توجد ترجمة مكتوبة لهذه اللغة", "RU": "Для этого языка нет субтитров"},
    "on": {"EN": "On", "HB": "פועל", "FR": "Oui", "SP": "Sí", "AR": "تشغيل", "RU": "Вкл."},
    "off": {"EN": "Off", "HB": "כבוי", "FR": "Non", "SP": "No", "AR": "إيقاف", "RU": "Выкл."},
    "yes": {"EN": "Yes", "HB": "כן", "FR": "Oui", "SP": "Sí", "AR": "نعم", "RU": "Да"},
    "no": {"EN": "No", "HB": "לא", "FR": "Non", "SP": "No", "AR": "لا", "RU": "Нет"},
    "no_connection": {"EN": "The voices for this language need the internet. Please connect and try again.",
                      "HB": "הקולות של השפה הזאת צריכים אינטרנט. התחברו ונסו שוב.",
                      "FR": "Les voix de cette langue ont besoin d'internet. Connecte-toi et réessaie.",
                      "SP": "Las voces de este idioma necesitan internet. Conéctate y vuelve a intentarlo.",
                      "AR": "أصوات هذه اللغة تحتاج إلى الإنترنت. اتصلوا وحاولوا مرة أخرى.",
                      "RU": "Для голосов этого языка нужен интернет. Подключись и попробуй ещё раз."},
    "save_error_title": {"EN": "Cannot save", "HB": "אי אפשר לשמור", "FR": "Impossible d'enregistrer",
                         "SP": "No se puede guardar", "AR": "تعذّر الحفظ", "RU": "Не получилось сохранить"},
    "save_error": {"EN": "The voices could not be saved on this device. Make some room and try again.",
                   "HB": "לא הצלחנו לשמור את הקולות במכשיר הזה. פנו מקום ונסו שוב.",
                   "FR": "Les voix n'ont pas pu être enregistrées sur cet appareil. Fais de la place et réessaie.",
                   "SP": "No se pudieron guardar las voces en este dispositivo. Haz sitio y vuelve a intentarlo.",
                   "AR": "تعذّر حفظ الأصوات على هذا الجهاز. أفرغوا بعض المساحة وحاولوا مرة أخرى.",
                   "RU": "Не получилось сохранить голоса на этом устройстве. Освободи место и попробуй ещё раз."},
    "exit_question": {"EN": "Do you want to stop playing?", "HB": "רוצים להפסיק לשחק?", "FR": "Tu veux arrêter de jouer ?", "SP": "¿Quieres dejar de jugar?", "AR": "هل تريدون التوقف عن اللعب؟", "RU": "Хочешь закончить игру?"},
    "activity_soon": {"EN": "This game is being built. Press Back to go home.", "HB": "המשחק הזה עוד בבנייה. לחצו על חזרה כדי לחזור הביתה.", "FR": "Ce jeu est en construction. Appuie sur Retour pour revenir à l'accueil.", "SP": "Este juego todavía se está construyendo. Pulsa Volver para ir al inicio.", "AR": "ما زلنا نبني هذه اللعبة. اضغطوا رجوع للعودة إلى البداية.", "RU": "Эту игру ещё делают. Нажми «Назад», чтобы вернуться в меню."},
    "btn_question": {"EN": "Question", "HB": "שאלה", "FR": "Question", "SP": "Pregunta", "AR": "سؤال", "RU": "Вопрос"},
    "btn_front": {"EN": "Front camera", "HB": "מצלמה קדמית", "FR": "Caméra avant", "SP": "Cámara frontal", "AR": "الكاميرا الأمامية", "RU": "Передняя камера"},
    "btn_back_camera": {"EN": "Back camera", "HB": "מצלמה אחורית", "FR": "Caméra arrière", "SP": "Cámara trasera", "AR": "الكاميرا الخلفية", "RU": "Задняя камера"},
    "btn_photo": {"EN": "Photo", "HB": "צילום", "FR": "Photo", "SP": "Foto", "AR": "صورة", "RU": "Фото"},
    "btn_switch_camera": {"EN": "Restart camera", "HB": "הפעלת המצלמה מחדש", "FR": "Relancer la caméra", "SP": "Reiniciar la cámara", "AR": "إعادة تشغيل الكاميرا", "RU": "Перезапуск камеры"},
    "btn_save": {"EN": "Save", "HB": "שמירה", "FR": "Enregistrer", "SP": "Guardar", "AR": "حفظ", "RU": "Сохранить"},
    "btn_share": {"EN": "Share", "HB": "שיתוף", "FR": "Partager", "SP": "Compartir", "AR": "مشاركة", "RU": "Поделиться"},
    "btn_next": {"EN": "Next", "HB": "הבא", "FR": "Suivant", "SP": "Siguiente", "AR": "التالي", "RU": "Дальше"},
    "btn_previous": {"EN": "Previous", "HB": "הקודם", "FR": "Précédent", "SP": "Anterior", "AR": "السابق", "RU": "Предыдущая"},
    # The grown-up gate: it speaks to the grown-up (formal where the language has it).
    "gate_title": {"EN": "For grown-ups", "HB": "למבוגרים", "FR": "Pour les adultes", "SP": "Para los adultos",
                   "AR": "للكبار", "RU": "Для взрослых"},
    "gate_button": {"EN": "Hold", "HB": "החזיקו", "FR": "Maintenir", "SP": "Mantener", "AR": "اضغطوا مطوّلًا",
                    "RU": "Держите"},
    "btn_cancel": {"EN": "Cancel", "HB": "ביטול", "FR": "Annuler", "SP": "Cancelar", "AR": "إلغاء", "RU": "Отмена"},
    "gate_share": {"EN": "To share the photo, press and hold the button for two seconds.",
                   "HB": "כדי לשתף את התמונה, לחצו על הכפתור והחזיקו שתי שניות.",
                   "FR": "Pour partager la photo, appuyez sur le bouton et maintenez-le deux secondes.",
                   "SP": "Para compartir la foto, mantenga pulsado el botón durante dos segundos.",
                   "AR": "لمشاركة الصورة، اضغطوا على الزر مع الاستمرار لمدة ثانيتين.",
                   "RU": "Чтобы поделиться фото, нажмите на кнопку и удерживайте её две секунды."},
    "gate_print": {"EN": "To open the printable cards, press and hold the button for two seconds.",
                   "HB": "כדי לפתוח את הכרטיסים להדפסה, לחצו על הכפתור והחזיקו שתי שניות.",
                   "FR": "Pour ouvrir les cartes à imprimer, appuyez sur le bouton et maintenez-le deux secondes.",
                   "SP": "Para abrir las tarjetas para imprimir, mantenga pulsado el botón durante dos segundos.",
                   "AR": "لفتح البطاقات للطباعة، اضغطوا على الزر مع الاستمرار لمدة ثانيتين.",
                   "RU": "Чтобы открыть карточки для печати, нажмите на кнопку и удерживайте её две секунды."},
    "gate_exit": {"EN": "To close the app, press and hold the button for two seconds.",
                  "HB": "כדי לסגור את האפליקציה, לחצו על הכפתור והחזיקו שתי שניות.",
                  "FR": "Pour fermer l'application, appuyez sur le bouton et maintenez-le deux secondes.",
                  "SP": "Para cerrar la aplicación, mantenga pulsado el botón durante dos segundos.",
                  "AR": "لإغلاق التطبيق، اضغطوا على الزر مع الاستمرار لمدة ثانيتين.",
                  "RU": "Чтобы закрыть приложение, нажмите на кнопку и удерживайте её две секунды."},
    # The settings' question before a language's voices are fetched, asked in that language.
    "download_question": {"EN": "Are You Sure You Want To Download Additional Asset For English ?",
                          "HB": "? האם אתה בטוח שאתה רוצה להוריד נכס נוסף עבור עברית",
                          "FR": "Êtes-vous sûr de vouloir télécharger un atout supplémentaire pour le français?",
                          "SP": "¿Está seguro de querer descargar activos adicionales para el español?",
                          "AR": "هل أنت متأكد أنك تريد تنزيل محتوى إضافي للغة العربية؟",
                          "RU": "Вы уверены, что хотите загрузить дополнительные материалы для русского языка?"},
    "gate_download": {"EN": "To download the voices, press and hold the button for two seconds.",
                      "HB": "כדי להוריד את הקולות, לחצו על הכפתור והחזיקו שתי שניות.",
                      "FR": "Pour télécharger les voix, appuyez sur le bouton et maintenez-le deux secondes.",
                      "SP": "Para descargar las voces, mantenga pulsado el botón durante dos segundos.",
                      "AR": "لتنزيل الأصوات، اضغطوا على الزر مع الاستمرار لمدة ثانيتين.",
                      "RU": "Чтобы скачать голоса, нажмите на кнопку и удерживайте её две секунды."},
}


if __name__ == "__main__":
    for row in languages.ROWS:
        code = row["code"]
        covered = [key for key, texts in TEXTS.items() if code in texts]
        if not covered:
            continue  # a table of its own
        if len(covered) != len(TEXTS):
            sys.exit("tables.py: %s has %d of the %d texts" % (code, len(covered), len(TEXTS)))
        table = {key: texts[code] for key, texts in TEXTS.items()}
        path = os.path.join(ROOT, "assets", "resources", row["table"] + ".txt")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(table, f, ensure_ascii=False, indent=1)
            f.write("\n")
