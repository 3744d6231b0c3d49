#!/usr/bin/env python3
"""The interface texts of the start-up and home scenes in the six languages. Writes
assets/resources/Letter_XX.txt (flat JSON objects, texts in reading order)."""
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")

TEXTS = {
    "info_title": {
        "EN": "Welcome to Zivrel!", "HB": "ברוכים הבאים לזיברל!", "FR": "Bienvenue dans Zivrel !",
        "SP": "¡Bienvenidos a Zivrel!", "AR": "مرحبًا بكم في زيفرل!", "RU": "Добро пожаловать в Zivrel!"},
    "info_body": {
        "EN": "Put your number cards on the table and show them to the camera. Things appear, and a voice counts with you!",
        "HB": "שימו את קלפי המספרים על השולחן והראו אותם למצלמה. דברים יופיעו, וקול יספור איתכם!",
        "FR": "Pose tes cartes de nombres sur la table et montre-les à la caméra. Des objets apparaissent et une voix compte avec toi !",
        "SP": "Pon tus cartas de números en la mesa y enséñaselas a la cámara. ¡Aparecen cosas y una voz cuenta contigo!",
        "AR": "ضعوا بطاقات الأرقام على الطاولة وأروها للكاميرا. ستظهر أشياء، وسيعدّ صوتٌ معكم!",
        "RU": "Положи карточки с числами на стол и покажи их камере. Появятся предметы, и голос будет считать вместе с тобой!"},
    "btn_continue": {"EN": "Continue", "HB": "המשך", "FR": "Continuer", "SP": "Continuar",
                     "AR": "متابعة", "RU": "Дальше"},
    "choose_language": {"EN": "Choose a language", "HB": "בחרו שפה", "FR": "Choisis une langue",
                        "SP": "Elige un idioma", "AR": "اختاروا لغة", "RU": "Выбери язык"},
    "btn_start": {"EN": "Start", "HB": "התחלה", "FR": "Commencer", "SP": "Empezar",
                  "AR": "ابدأ", "RU": "Начать"},
    "loading": {"EN": "Loading…", "HB": "טוען…", "FR": "Chargement…", "SP": "Cargando…",
                "AR": "جارٍ التحميل…", "RU": "Загрузка…"},
    "downloading": {"EN": "Getting the voices ready…", "HB": "מכינים את הקולות…",
                    "FR": "Préparation des voix…", "SP": "Preparando las voces…",
                    "AR": "نُجهّز الأصوات…", "RU": "Готовим голоса…"},
    "error_title": {"EN": "No connection", "HB": "אין חיבור", "FR": "Pas de connexion",
                    "SP": "Sin conexión", "AR": "لا يوجد اتصال", "RU": "Нет соединения"},
    "btn_restart": {"EN": "Try again", "HB": "נסו שוב", "FR": "Réessayer", "SP": "Reintentar",
                    "AR": "حاولوا مرة أخرى", "RU": "Ещё раз"},
    "home_title": {"EN": "Hello!", "HB": "שלום!", "FR": "Bonjour !", "SP": "¡Hola!",
                   "AR": "مرحبًا!", "RU": "Привет!"},
    "home_body": {"EN": "Let's play with numbers!", "HB": "בואו נשחק עם מספרים!",
                  "FR": "Jouons avec les nombres !", "SP": "¡Juguemos con los números!",
                  "AR": "هيا نلعب بالأرقام!", "RU": "Давай поиграем с числами!"},
}

CODES = ["EN", "HB", "FR", "SP", "AR", "RU"]

if __name__ == "__main__":
    for code in CODES:
        table = {key: texts[code] for key, texts in TEXTS.items()}
        path = os.path.join(ROOT, "assets", "resources", "Letter_%s.txt" % code)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(table, f, ensure_ascii=False, indent=1)
            f.write("\n")
