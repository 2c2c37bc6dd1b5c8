// Russian descriptions of the library's own codes and of the PKCS#11 codes,
// one constant text per code; codes not listed get the default text.
#include <iterator>

#include "runtime/error_codes.h"
#include "runtime/sorted_table.h"

namespace zt {

const char16_t kDefaultErrorDescription[] = u"Ошибка библиотеки.";

namespace {

// Sorted by code (the lookup is a binary search; a test keeps the order). One entry a line,
// with the code's name, however long the text.
// clang-format off
constexpr ErrorDescriptionEntry kDescriptions[] = {
    {0x0, u"Функция выполнена успешно"},  // CKR_OK
    {0x1, u"Пользователь отказался от выполнения операции"},  // CKR_CANCEL
    {0x2, u"Недостаточно памяти для выполнения функции"},  // CKR_HOST_MEMORY
    {0x3, u"Неправильный идентификатор слота"},  // CKR_SLOT_ID_INVALID
    {0x5, u"Критическая ошибка, связанная с аппаратным обеспечением"},  // CKR_GENERAL_ERROR
    {0x6, u"При выполнении функции возник сбой"},  // CKR_FUNCTION_FAILED
    {0x7, u"Недопустимый аргумент"},  // CKR_ARGUMENTS_BAD
    {0x8, u"Устройства Kelvra ГОСТ и Zetora ГОСТ не подключались и не отключались"},  // CKR_NO_EVENT
    {0x9, u"CKR_NEED_TO_CREATE_THREADS"},  // CKR_NEED_TO_CREATE_THREADS
    {0xA, u"Приложение не поддерживает защиту потоков от одновременного использования"},  // CKR_CANT_LOCK
    {0x10, u"Предпринята попытка присвоения значения атрибуту, который нельзя изменять"},  // CKR_ATTRIBUTE_READ_ONLY
    {0x11, u"Запрашиваемый атрибут недоступен для чтения"},  // CKR_ATTRIBUTE_SENSITIVE
    {0x12, u"Некорректный тип атрибута"},  // CKR_ATTRIBUTE_TYPE_INVALID
    {0x13, u"Атрибут нулевой длины"},  // CKR_ATTRIBUTE_VALUE_INVALID
    {0x20, u"CKR_DATA_INVALID"},  // CKR_DATA_INVALID
    {0x21, u"CKR_DATA_LEN_RANGE"},  // CKR_DATA_LEN_RANGE
    {0x30, u"Ошибка при обращении к устройству или слоту"},  // CKR_DEVICE_ERROR
    {0x31, u"Для выполнения функции недостаточно памяти в устройстве"},  // CKR_DEVICE_MEMORY
    {0x32, u"При выполнении функции устройство было отключено"},  // CKR_DEVICE_REMOVED
    {0x40, u"CKR_ENCRYPTED_DATA_INVALID"},  // CKR_ENCRYPTED_DATA_INVALID
    {0x41, u"Выбранный механизм не поддерживает расшифрование данных выбранной длины"},  // CKR_ENCRYPTED_DATA_LEN_RANGE
    {0x50, u"CKR_FUNCTION_CANCELED"},  // CKR_FUNCTION_CANCELED
    {0x51, u"CKR_FUNCTION_NOT_PARALLEL"},  // CKR_FUNCTION_NOT_PARALLEL
    {0x54, u"Вызванная функция не поддерживается модулем сопряжения или не найден дополнительный подключаемый модуль"},  // CKR_FUNCTION_NOT_SUPPORTED
    {0x60, u"Функции передан некорректный дескриптор ключа"},  // CKR_KEY_HANDLE_INVALID
    {0x62, u"Недопустимый размер ключа"},  // CKR_KEY_SIZE_RANGE
    {0x63, u"Данный тип ключа не может использоваться с данным механизмом"},  // CKR_KEY_TYPE_INCONSISTENT
    {0x64, u"CKR_KEY_NOT_NEEDED"},  // CKR_KEY_NOT_NEEDED
    {0x65, u"CKR_KEY_CHANGED"},  // CKR_KEY_CHANGED
    {0x66, u"CKR_KEY_NEEDED"},  // CKR_KEY_NEEDED
    {0x67, u"CKR_KEY_INDIGESTIBLE"},  // CKR_KEY_INDIGESTIBLE
    {0x68, u"Ключ, используемый для выполнения криптографических операций, имеет атрибуты, не позволяющие использовать его для данных операций"},  // CKR_KEY_FUNCTION_NOT_PERMITTED
    {0x69, u"Ключ не может быть экспортирован"},  // CKR_KEY_NOT_WRAPPABLE
    {0x6A, u"CKR_KEY_UNEXTRACTABLE"},  // CKR_KEY_UNEXTRACTABLE
    {0x70, u"При выполнении криптографической функции был указан неправильный механизм"},  // CKR_MECHANISM_INVALID
    {0x71, u"При выполнении криптографической функции были заданы некорректные параметры механизма"},  // CKR_MECHANISM_PARAM_INVALID
    {0x82, u"Функции передан некорректный дескриптор объекта"},  // CKR_OBJECT_HANDLE_INVALID
    {0x90, u"Одна или несколько выполняющихся операций препятствует выполнению новой операции"},  // CKR_OPERATION_ACTIVE
    {0x91, u"Выполнение операции без предварительного указания параметров невозможно"},  // CKR_OPERATION_NOT_INITIALIZED
    {0xA0, u"Функции передан неверный ПИН-код"},  // CKR_PIN_INCORRECT
    {0xA1, u"Значение ПИН-кода содержит недопустимые символы"},  // CKR_PIN_INVALID
    {0xA2, u"Недопустимая длина ПИН-кода"},  // CKR_PIN_LEN_RANGE
    {0xA3, u"CKR_PIN_EXPIRED"},  // CKR_PIN_EXPIRED
    {0xA4, u"ПИН-код заблокирован"},  // CKR_PIN_LOCKED
    {0xB0, u"При выполнении функции сеанс был закрыт"},  // CKR_SESSION_CLOSED
    {0xB1, u"Достигнуто предельное количество открытых сеансов для данного устройства"},  // CKR_SESSION_COUNT
    {0xB3, u"Функции передан некорректный дескриптор сеанса"},  // CKR_SESSION_HANDLE_INVALID
    {0xB4, u"Невозможно открыть параллельный сеанс"},  // CKR_SESSION_PARALLEL_NOT_SUPPORTED
    {0xB5, u"CKR_SESSION_READ_ONLY"},  // CKR_SESSION_READ_ONLY
    {0xB6, u"Открыт сеанс работы с тем же устройством"},  // CKR_SESSION_EXISTS
    {0xB7, u"Открыт сеанс только для чтения. Смена режима невозможна"},  // CKR_SESSION_READ_ONLY_EXISTS
    {0xB8, u"Открыт сеанс чтения/записи. Открыть сеанс только для чтения невозможно"},  // CKR_SESSION_READ_WRITE_SO_EXISTS
    {0xC0, u"Неправильное значение ЭП или имитовставки"},  // CKR_SIGNATURE_INVALID
    {0xC1, u"Значение ЭП неверно по крайней мере по длине"},  // CKR_SIGNATURE_LEN_RANGE
    {0xD0, u"Для создания объекта недостаточно атрибутов"},  // CKR_TEMPLATE_INCOMPLETE
    {0xD1, u"Заданные в шаблоне значения атрибутов противоречат друг другу"},  // CKR_TEMPLATE_INCONSISTENT
    {0xE0, u"В момент выполнения функции устройство было отключено"},  // CKR_TOKEN_NOT_PRESENT
    {0xE1, u"Невозможно определить тип устройства, подключенного к слоту"},  // CKR_TOKEN_NOT_RECOGNIZED
    {0xE2, u"Устройство недоступно для записи"},  // CKR_TOKEN_WRITE_PROTECTED
    {0xF0, u"CKR_UNWRAPPING_KEY_HANDLE_INVALID"},  // CKR_UNWRAPPING_KEY_HANDLE_INVALID
    {0xF1, u"CKR_UNWRAPPING_KEY_SIZE_RANGE"},  // CKR_UNWRAPPING_KEY_SIZE_RANGE
    {0xF2, u"CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT"},  // CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT
    {0x100, u"Устройство уже работает в режиме, включение которого требует ввода данного ПИН-кода"},  // CKR_USER_ALREADY_LOGGED_IN
    {0x101, u"Неверный режим работы устройства"},  // CKR_USER_NOT_LOGGED_IN
    {0x102, u"Начальное значение ПИН-кода не установлено"},  // CKR_USER_PIN_NOT_INITIALIZED
    {0x103, u"Задан некорректный режим работы с модулем сопряжения"},  // CKR_USER_TYPE_INVALID
    {0x104, u"Переключение из режима администратора в режим пользователяили из режима пользователя в режим администратора невозможно"},  // CKR_USER_ANOTHER_ALREADY_LOGGED_IN
    {0x105, u"CKR_USER_TOO_MANY_TYPES"},  // CKR_USER_TOO_MANY_TYPES
    {0x110, u"CKR_WRAPPED_KEY_INVALID"},  // CKR_WRAPPED_KEY_INVALID
    {0x112, u"CKR_WRAPPED_KEY_LEN_RANGE"},  // CKR_WRAPPED_KEY_LEN_RANGE
    {0x113, u"CKR_WRAPPING_KEY_HANDLE_INVALID"},  // CKR_WRAPPING_KEY_HANDLE_INVALID
    {0x114, u"CKR_WRAPPING_KEY_SIZE_RANGE"},  // CKR_WRAPPING_KEY_SIZE_RANGE
    {0x115, u"CKR_WRAPPING_KEY_TYPE_INCONSISTENT"},  // CKR_WRAPPING_KEY_TYPE_INCONSISTENT
    {0x120, u"CKR_RANDOM_SEED_NOT_SUPPORTED"},  // CKR_RANDOM_SEED_NOT_SUPPORTED
    {0x121, u"CKR_RANDOM_NO_RNG"},  // CKR_RANDOM_NO_RNG
    {0x150, u"Размер заданного буфера является недостаточным для сохранения результатов функции"},  // CKR_BUFFER_TOO_SMALL
    {0x160, u"CKR_SAVED_STATE_INVALID"},  // CKR_SAVED_STATE_INVALID
    {0x170, u"Запрашиваемый объект недоступен для чтения"},  // CKR_INFORMATION_SENSITIVE
    {0x180, u"CKR_STATE_UNSAVEABLE"},  // CKR_STATE_UNSAVEABLE
    {0x190, u"Выполнение функции без инициализации модуля сопряжения невозможно"},  // CKR_CRYPTOKI_NOT_INITIALIZED
    {0x191, u"Повторная попытка инициализировать модуль сопряжения"},  // CKR_CRYPTOKI_ALREADY_INITIALIZED
    {0x1A0, u"CKR_MUTEX_BAD"},  // CKR_MUTEX_BAD
    {0x1A1, u"CKR_MUTEX_NOT_LOCKED"},  // CKR_MUTEX_NOT_LOCKED
    {0x200, u"Запрос ЭП отклонён пользователем."},  // CKR_FUNCTION_REJECTED
    {0x8000010, u"Некорректные аргументы функции."},  // LIBR_ARGUMENTS_BAD
    {0x8000011, u"Библиотека cryptoki не инициализирована."},  // LIBR_NOT_INITIALIZED
    {0x8000013, u"Ошибка определения токена."},  // LIBR_TOKEN_NOT_DETECTED
    {0x8000014, u"Ошибка обращения к файлу."},  // LIBR_FILE_ERROR
    {0x8000015, u"Ошибка создания запроса на сертификат."},  // LIBR_REQUEST_FAILED
    {0x8000016, u"Ошибка установки сертификата в контейнер."},  // LIBR_CERT_INSTALL_FAILED
    {0x8000017, u"Ошибка выделения памяти."},  // LIBR_MEMORY_ERROR
    {0x8000018, u"Ошибка преобразования."},  // LIBR_CONVERSION_FAILED
    {0x8000024, u"Некорректное содержимое токена."},  // LIBR_TOKEN_CONTENT_INVALID
    {0x8000025, u"Контейнер не найден."},  // LIBR_CONTAINER_NOT_FOUND
    {0x8000026, u"Сертификат не соответствует контейнеру."},  // LIBR_CERT_MISMATCH
    {0x8000027, u"Контейнер уже существует."},  // LIBR_CONTAINER_EXISTS
    {0x8000028, u"Сертификат уже существует."},  // LIBR_CERT_EXISTS
    {0x8000029, u"Ошибка извлечения криптобиблиотек."},  // LIBR_CRYPTO_LIBS_FAILED
    {0x800002A, u"Ошибка получения сертификата."},  // LIBR_CERT_READ_FAILED
};
// clang-format on

}  // namespace

const ErrorDescriptionEntry* ErrorDescriptionTable(std::size_t* count) {
  *count = std::size(kDescriptions);
  return kDescriptions;
}

const char16_t* ErrorDescription(uint32_t code) {
  const ErrorDescriptionEntry* found = FindSorted(kDescriptions, &ErrorDescriptionEntry::code, code);
  return found != nullptr ? found->text : kDefaultErrorDescription;
}

}  // namespace zt
