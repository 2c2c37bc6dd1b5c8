// Russian descriptions of the library's own codes and of the PKCS#11 codes,
// one constant text per code; codes not listed get the default text.
#include <p11-kit/pkcs11.h>

#include <iterator>

#include "runtime/error_codes.h"
#include "runtime/sorted_table.h"

namespace zt {

const char16_t kDefaultErrorDescription[] = u"Ошибка библиотеки.";

namespace {

// Sorted by code (the lookup is a binary search; a test keeps the order), keyed by the
// code's named constant (PKCS#11's CKR_ names, the library's LIBR_ names of ztcore.h), one
// entry a line however long the text.
// clang-format off
constexpr ErrorDescriptionEntry kDescriptions[] = {
    {CKR_OK, u"Функция выполнена успешно"},
    {CKR_CANCEL, u"Пользователь отказался от выполнения операции"},
    {CKR_HOST_MEMORY, u"Недостаточно памяти для выполнения функции"},
    {CKR_SLOT_ID_INVALID, u"Неправильный идентификатор слота"},
    {CKR_GENERAL_ERROR, u"Критическая ошибка, связанная с аппаратным обеспечением"},
    {CKR_FUNCTION_FAILED, u"При выполнении функции возник сбой"},
    {CKR_ARGUMENTS_BAD, u"Недопустимый аргумент"},
    {CKR_NO_EVENT, u"Устройства Kelvra ГОСТ и Zetora ГОСТ не подключались и не отключались"},
    {CKR_NEED_TO_CREATE_THREADS, u"CKR_NEED_TO_CREATE_THREADS"},
    {CKR_CANT_LOCK, u"Приложение не поддерживает защиту потоков от одновременного использования"},
    {CKR_ATTRIBUTE_READ_ONLY, u"Предпринята попытка присвоения значения атрибуту, который нельзя изменять"},
    {CKR_ATTRIBUTE_SENSITIVE, u"Запрашиваемый атрибут недоступен для чтения"},
    {CKR_ATTRIBUTE_TYPE_INVALID, u"Некорректный тип атрибута"},
    {CKR_ATTRIBUTE_VALUE_INVALID, u"Атрибут нулевой длины"},
    {CKR_DATA_INVALID, u"CKR_DATA_INVALID"},
    {CKR_DATA_LEN_RANGE, u"CKR_DATA_LEN_RANGE"},
    {CKR_DEVICE_ERROR, u"Ошибка при обращении к устройству или слоту"},
    {CKR_DEVICE_MEMORY, u"Для выполнения функции недостаточно памяти в устройстве"},
    {CKR_DEVICE_REMOVED, u"При выполнении функции устройство было отключено"},
    {CKR_ENCRYPTED_DATA_INVALID, u"CKR_ENCRYPTED_DATA_INVALID"},
    {CKR_ENCRYPTED_DATA_LEN_RANGE, u"Выбранный механизм не поддерживает расшифрование данных выбранной длины"},
    {CKR_FUNCTION_CANCELED, u"CKR_FUNCTION_CANCELED"},
    {CKR_FUNCTION_NOT_PARALLEL, u"CKR_FUNCTION_NOT_PARALLEL"},
    {CKR_FUNCTION_NOT_SUPPORTED, u"Вызванная функция не поддерживается модулем сопряжения или не найден дополнительный подключаемый модуль"},
    {CKR_KEY_HANDLE_INVALID, u"Функции передан некорректный дескриптор ключа"},
    {CKR_KEY_SIZE_RANGE, u"Недопустимый размер ключа"},
    {CKR_KEY_TYPE_INCONSISTENT, u"Данный тип ключа не может использоваться с данным механизмом"},
    {CKR_KEY_NOT_NEEDED, u"CKR_KEY_NOT_NEEDED"},
    {CKR_KEY_CHANGED, u"CKR_KEY_CHANGED"},
    {CKR_KEY_NEEDED, u"CKR_KEY_NEEDED"},
    {CKR_KEY_INDIGESTIBLE, u"CKR_KEY_INDIGESTIBLE"},
    {CKR_KEY_FUNCTION_NOT_PERMITTED, u"Ключ, используемый для выполнения криптографических операций, имеет атрибуты, не позволяющие использовать его для данных операций"},
    {CKR_KEY_NOT_WRAPPABLE, u"Ключ не может быть экспортирован"},
    {CKR_KEY_UNEXTRACTABLE, u"CKR_KEY_UNEXTRACTABLE"},
    {CKR_MECHANISM_INVALID, u"При выполнении криптографической функции был указан неправильный механизм"},
    {CKR_MECHANISM_PARAM_INVALID, u"При выполнении криптографической функции были заданы некорректные параметры механизма"},
    {CKR_OBJECT_HANDLE_INVALID, u"Функции передан некорректный дескриптор объекта"},
    {CKR_OPERATION_ACTIVE, u"Одна или несколько выполняющихся операций препятствует выполнению новой операции"},
    {CKR_OPERATION_NOT_INITIALIZED, u"Выполнение операции без предварительного указания параметров невозможно"},
    {CKR_PIN_INCORRECT, u"Функции передан неверный ПИН-код"},
    {CKR_PIN_INVALID, u"Значение ПИН-кода содержит недопустимые символы"},
    {CKR_PIN_LEN_RANGE, u"Недопустимая длина ПИН-кода"},
    {CKR_PIN_EXPIRED, u"CKR_PIN_EXPIRED"},
    {CKR_PIN_LOCKED, u"ПИН-код заблокирован"},
    {CKR_SESSION_CLOSED, u"При выполнении функции сеанс был закрыт"},
    {CKR_SESSION_COUNT, u"Достигнуто предельное количество открытых сеансов для данного устройства"},
    {CKR_SESSION_HANDLE_INVALID, u"Функции передан некорректный дескриптор сеанса"},
    {CKR_SESSION_PARALLEL_NOT_SUPPORTED, u"Невозможно открыть параллельный сеанс"},
    {CKR_SESSION_READ_ONLY, u"CKR_SESSION_READ_ONLY"},
    {CKR_SESSION_EXISTS, u"Открыт сеанс работы с тем же устройством"},
    {CKR_SESSION_READ_ONLY_EXISTS, u"Открыт сеанс только для чтения. Смена режима невозможна"},
    {CKR_SESSION_READ_WRITE_SO_EXISTS, u"Открыт сеанс чтения/записи. Открыть сеанс только для чтения невозможно"},
    {CKR_SIGNATURE_INVALID, u"Неправильное значение ЭП или имитовставки"},
    {CKR_SIGNATURE_LEN_RANGE, u"Значение ЭП неверно по крайней мере по длине"},
    {CKR_TEMPLATE_INCOMPLETE, u"Для создания объекта недостаточно атрибутов"},
    {CKR_TEMPLATE_INCONSISTENT, u"Заданные в шаблоне значения атрибутов противоречат друг другу"},
    {CKR_TOKEN_NOT_PRESENT, u"В момент выполнения функции устройство было отключено"},
    {CKR_TOKEN_NOT_RECOGNIZED, u"Невозможно определить тип устройства, подключенного к слоту"},
    {CKR_TOKEN_WRITE_PROTECTED, u"Устройство недоступно для записи"},
    {CKR_UNWRAPPING_KEY_HANDLE_INVALID, u"CKR_UNWRAPPING_KEY_HANDLE_INVALID"},
    {CKR_UNWRAPPING_KEY_SIZE_RANGE, u"CKR_UNWRAPPING_KEY_SIZE_RANGE"},
    {CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT, u"CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT"},
    {CKR_USER_ALREADY_LOGGED_IN, u"Устройство уже работает в режиме, включение которого требует ввода данного ПИН-кода"},
    {CKR_USER_NOT_LOGGED_IN, u"Неверный режим работы устройства"},
    {CKR_USER_PIN_NOT_INITIALIZED, u"Начальное значение ПИН-кода не установлено"},
    {CKR_USER_TYPE_INVALID, u"Задан некорректный режим работы с модулем сопряжения"},
    {CKR_USER_ANOTHER_ALREADY_LOGGED_IN, u"Переключение из режима администратора в режим пользователяили из режима пользователя в режим администратора невозможно"},
    {CKR_USER_TOO_MANY_TYPES, u"CKR_USER_TOO_MANY_TYPES"},
    {CKR_WRAPPED_KEY_INVALID, u"CKR_WRAPPED_KEY_INVALID"},
    {CKR_WRAPPED_KEY_LEN_RANGE, u"CKR_WRAPPED_KEY_LEN_RANGE"},
    {CKR_WRAPPING_KEY_HANDLE_INVALID, u"CKR_WRAPPING_KEY_HANDLE_INVALID"},
    {CKR_WRAPPING_KEY_SIZE_RANGE, u"CKR_WRAPPING_KEY_SIZE_RANGE"},
    {CKR_WRAPPING_KEY_TYPE_INCONSISTENT, u"CKR_WRAPPING_KEY_TYPE_INCONSISTENT"},
    {CKR_RANDOM_SEED_NOT_SUPPORTED, u"CKR_RANDOM_SEED_NOT_SUPPORTED"},
    {CKR_RANDOM_NO_RNG, u"CKR_RANDOM_NO_RNG"},
    {CKR_BUFFER_TOO_SMALL, u"Размер заданного буфера является недостаточным для сохранения результатов функции"},
    {CKR_SAVED_STATE_INVALID, u"CKR_SAVED_STATE_INVALID"},
    {CKR_INFORMATION_SENSITIVE, u"Запрашиваемый объект недоступен для чтения"},
    {CKR_STATE_UNSAVEABLE, u"CKR_STATE_UNSAVEABLE"},
    {CKR_CRYPTOKI_NOT_INITIALIZED, u"Выполнение функции без инициализации модуля сопряжения невозможно"},
    {CKR_CRYPTOKI_ALREADY_INITIALIZED, u"Повторная попытка инициализировать модуль сопряжения"},
    {CKR_MUTEX_BAD, u"CKR_MUTEX_BAD"},
    {CKR_MUTEX_NOT_LOCKED, u"CKR_MUTEX_NOT_LOCKED"},
    {CKR_FUNCTION_REJECTED, u"Запрос ЭП отклонён пользователем."},
    {LIBR_ARGUMENTS_BAD, u"Некорректные аргументы функции."},
    {LIBR_NOT_INITIALIZED, u"Библиотека cryptoki не инициализирована."},
    {LIBR_TOKEN_NOT_DETECTED, u"Ошибка определения токена."},
    {LIBR_FILE_ERROR, u"Ошибка обращения к файлу."},
    {LIBR_REQUEST_FAILED, u"Ошибка создания запроса на сертификат."},
    {LIBR_CERT_INSTALL_FAILED, u"Ошибка установки сертификата в контейнер."},
    {LIBR_MEMORY_ERROR, u"Ошибка выделения памяти."},
    {LIBR_CONVERSION_FAILED, u"Ошибка преобразования."},
    {LIBR_TOKEN_CONTENT_INVALID, u"Некорректное содержимое токена."},
    {LIBR_CONTAINER_NOT_FOUND, u"Контейнер не найден."},
    {LIBR_CERT_MISMATCH, u"Сертификат не соответствует контейнеру."},
    {LIBR_CONTAINER_EXISTS, u"Контейнер уже существует."},
    {LIBR_CERT_EXISTS, u"Сертификат уже существует."},
    {LIBR_CRYPTO_LIBS_FAILED, u"Ошибка извлечения криптобиблиотек."},
    {LIBR_CERT_READ_FAILED, u"Ошибка получения сертификата."},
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
